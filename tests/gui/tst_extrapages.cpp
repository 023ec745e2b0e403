// The pages after the designed four ("Sound", "Audio", "Zone 2", "Setup"), the volume bar's level
// in dB and the poll's extra queries, driven through the real widgets against a scripted
// receiver and the receiver simulator. Quick select, the Audio and Setup pages' own controls
// and the tab row: tst_audiopages.

#include "pagesfixture.h"

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

using namespace pagetest;

class TestExtraPages : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // A screen reader switches the toolkit's accessibility on; offscreen nobody does.
        QPlatformAccessibility* platform =
            QGuiApplicationPrivate::platformIntegration()->accessibility();
        QVERIFY(platform);
        platform->setActive(true);
    }

    // The pages after the designed four, built when first shown, in the designed pages' font.
    void pagesAfterTheDesignedFour() {
        PagesFixture f;
        QTabWidget* pages = f.form->ui.PageControl1;
        QStringList captions;
        for (int i = 0; i < pages->count(); ++i) {
            captions << pages->tabText(i);
        }
        QCOMPARE(captions, (QStringList{"Controls", "Display", "Radio Stations", "Options", "Sound",
                                        "Audio", "Zone 2", "Setup"}));
        QVERIFY(!f.form->findChild<SoundPage*>());
        QVERIFY(!f.form->findChild<AudioPage*>());
        QVERIFY(!f.form->findChild<Zone2Page*>());
        QVERIFY(!f.form->findChild<SetupPage*>());

        SoundPage* sound = f.showSound();
        QVERIFY(sound && sound->isVisible());
        AudioPage* audio = f.showAudio();
        QVERIFY(audio && audio->isVisible());
        Zone2Page* zone2 = f.showZone2();
        QVERIFY(zone2 && zone2->isVisible());
        SetupPage* setup = f.showSetup();
        QVERIFY(setup && setup->isVisible());
        const std::pair<QWidget*, QAbstractButton*> built[] = {{sound, sound->ui.btnMovie},
                                                               {audio, audio->ui.btnBassUp},
                                                               {zone2, zone2->ui.btnZone2On},
                                                               {setup, setup->ui.btnMenuEnter}};
        for (const auto& [page, button] : built) {
            QCOMPARE(page->geometry(), QRect(0, 0, 451, 258));
            QCOMPARE(page->parentWidget()->size(), QSize(451, 258));
            QCOMPARE(page->font(), f.form->ui.TabSheet1->font());
            QCOMPARE(button->font(), f.form->ui.btnConnect->font());
            // Every control lies inside the page.
            for (QWidget* control : page->findChildren<QWidget*>()) {
                const QRect area(control->mapTo(page, QPoint()), control->size());
                QVERIFY2(page->rect().contains(area), qPrintable(control->objectName()));
            }
        }
        QCOMPARE(sound->ui.btnMovie->size(), f.form->ui.btnConnect->size());
        QCOMPARE(zone2->ui.btnZone2On->size(), f.form->ui.btnConnect->size());
        QCOMPARE(f.form->findChildren<SoundPage*>().size(), 1);  // built once
        f.showSound();
        QCOMPARE(f.form->findChildren<SoundPage*>().size(), 1);
    }

    // The bar keeps its designed position; its hint and description read the level in dB.
    void volumeBarReadsDecibels_data() {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("level");
        QTest::newRow("half step") << QByteArray("MV445\r") << 44 << "-35.5 dB";
        QTest::newRow("above 0 dB") << QByteArray("MV805\r") << 80 << "+0.5 dB";
        QTest::newRow("tenths") << QByteArray("MV453\r") << 45 << "-34.7 dB";
        QTest::newRow("minimum") << QByteArray("MV00\r") << 0 << "---";
        QTest::newRow("older minimum") << QByteArray("MV99\r") << 99 << "---";
        QTest::newRow("older minimum, half step") << QByteArray("MV995\r") << 99 << "---";
        QTest::newRow("top") << QByteArray("MV98\r") << 98 << "+18.0 dB";
        QTest::newRow("above the top") << QByteArray("MV985\r") << 98 << "+18.0 dB";
        QTest::newRow("ceiling is no level") << QByteArray("MV50\rMVMAX 98\r") << 50 << "-30.0 dB";
    }
    void volumeBarReadsDecibels() {
        QFETCH(QByteArray, lines);
        QFETCH(int, position);
        QFETCH(QString, level);
        PagesFixture f;
        QVERIFY(f.connectAndHoldTimer());
        QVERIFY(f.form->ui.pbVolume->toolTip().isEmpty());
        f.deliver(lines);
        QCOMPARE(f.form->ui.pbVolume->value(), position);
        QCOMPARE(f.form->ui.pbVolume->toolTip(), level);
        QCOMPARE(accessible(f.form->ui.pbVolume)->text(QAccessible::Description), level);
    }

    void soundPageShowsWhatTheReceiverReports_data() {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<bool>("pageFirst");     // shown before the lines arrive, or after
        QTest::addColumn<QStringList>("texts");  // mode, sleep timer, volume limit
        QTest::newRow("surround mode")
            << QByteArray("MSDOLBY DIGITAL\r") << true << QStringList{"DOLBY DIGITAL", "", ""};
        QTest::newRow("quick select is no mode")
            << QByteArray("MSSTEREO\rMSQUICK1\r") << true << QStringList{"STEREO", "", ""};
        QTest::newRow("smart select is no mode")
            << QByteArray("MSSTEREO\rMSSMART1\r") << true << QStringList{"STEREO", "", ""};
        QTest::newRow("sleep off")
            << QByteArray("SLPOFF\r") << true << QStringList{"", "Sleep: off", ""};
        QTest::newRow("sleep minutes, page built later")
            << QByteArray("SLP045\r") << false << QStringList{"", "Sleep: 45 min", ""};
        QTest::newRow("limit two digits")
            << QByteArray("MVMAX 98\r") << true << QStringList{"", "", "Volume limit: +18.0 dB"};
        QTest::newRow("limit three digits, page built later")
            << QByteArray("MVMAX 705\r") << false << QStringList{"", "", "Volume limit: -9.5 dB"};
    }
    void soundPageShowsWhatTheReceiverReports() {
        QFETCH(QByteArray, lines);
        QFETCH(bool, pageFirst);
        QFETCH(QStringList, texts);
        PagesFixture f;
        QVERIFY(f.connectAndHoldTimer());
        if (pageFirst) {
            QVERIFY(f.showSound());
        }
        f.deliver(lines);
        SoundPage* page = f.showSound();
        QVERIFY(page);
        QCOMPARE((QStringList{page->ui.lbSoundMode->text(), page->ui.lbSleepTimer->text(),
                              page->ui.lbVolumeLimit->text()}),
                 texts);
    }

    void zone2PageShowsWhatTheReceiverReports_data() {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QStringList>("texts");  // power, level, source
        QTest::addColumn<bool>("muted");
        QTest::newRow("on") << QByteArray("Z2ON\r") << QStringList{"ZONE 2 ON", "", ""} << false;
        QTest::newRow("off") << QByteArray("Z2ON\rZ2OFF\r") << QStringList{"ZONE 2 OFF", "", ""}
                             << false;
        QTest::newRow("level") << QByteArray("Z255\r") << QStringList{"", "-25.0 dB", ""} << false;
        QTest::newRow("level half step")
            << QByteArray("Z2405\r") << QStringList{"", "-39.5 dB", ""} << false;
        QTest::newRow("source") << QByteArray("Z2CD\r") << QStringList{"", "", "CD"} << false;
        QTest::newRow("follows main")
            << QByteArray("Z2SOURCE\r") << QStringList{"", "", "Main zone source"} << false;
        QTest::newRow("muted") << QByteArray("Z2MUON\r") << QStringList{"", "", ""} << true;
        QTest::newRow("unmuted") << QByteArray("Z2MUON\rZ2MUOFF\r") << QStringList{"", "", ""}
                                 << false;
        QTest::newRow("answer to Z2?") << QByteArray("Z2ON\rZ2TUNER\rZ245\r")
                                       << QStringList{"ZONE 2 ON", "-35.0 dB", "TUNER"} << false;
        QTest::newRow("the zone's other lines are no source")
            << QByteArray(
                   "Z2CD\rZ2PSBAS 50\rZ2CVFL 50\rZ2HPFOFF\rZ2CSST\rZ2HDA THR\r"
                   "Z2STBY2H\rZ2SMART1\r")
            << QStringList{"", "", "CD"} << false;
        QTest::newRow("another input") << QByteArray("Z2CD\rZ2PSBAS 50\rZ2SAT/CBL\r")
                                       << QStringList{"", "", "SAT/CBL"} << false;
    }
    void zone2PageShowsWhatTheReceiverReports() {
        QFETCH(QByteArray, lines);
        QFETCH(QStringList, texts);
        QFETCH(bool, muted);
        PagesFixture f;
        QVERIFY(f.connectAndHoldTimer());
        Zone2Page* page = f.showZone2();
        QVERIFY(page);
        f.deliver(lines);
        QCOMPARE((QStringList{page->ui.lbZone2Power->text(), page->ui.lbZone2Volume->text(),
                              page->ui.lbZone2Source->text()}),
                 texts);
        QCOMPARE(page->ui.btnZone2Mute->isChecked(), muted);
    }

    void buttonsSendTheirCommands_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("wire");
        const auto row = [](const char* button, const char* command) {
            QTest::newRow(button) << QString::fromLatin1(button) << QByteArray(command) + '\r';
        };
        row("btnMovie", "MSMOVIE");
        row("btnMusic", "MSMUSIC");
        row("btnGame", "MSGAME");
        row("btnDirect", "MSDIRECT");
        row("btnPureDirect", "MSPURE DIRECT");
        row("btnStereo", "MSSTEREO");
        row("btnAuto", "MSAUTO");
        row("btnSoundModePrev", "MSLEFT");
        row("btnSoundModeNext", "MSRIGHT");
        row("btnSleepOff", "SLPOFF");
        row("btnSleep30", "SLP030");
        row("btnSleep60", "SLP060");
        row("btnSleep90", "SLP090");
        row("btnSleep120", "SLP120");
        row("btnZone2On", "Z2ON");
        row("btnZone2Off", "Z2OFF");
        row("btnZone2VolUp", "Z2UP");
        row("btnZone2VolDown", "Z2DOWN");
        row("btnZone2CD", "Z2CD");
        row("btnZone2USB", "Z2USB");
        row("btnZone2Server", "Z2SERVER");
        row("btnZone2IRadio", "Z2IRADIO");
        row("btnZone2Tuner", "Z2TUNER");
        row("btnZone2FollowMain", "Z2SOURCE");
        row("btnBassDown", "PSBAS DOWN");
        row("btnBassUp", "PSBAS UP");
        row("btnTrebleDown", "PSTRE DOWN");
        row("btnTrebleUp", "PSTRE UP");
        row("btnDialogueLevelDown", "PSDIL DOWN");
        row("btnDialogueLevelUp", "PSDIL UP");
        row("btnMenuUp", "MNCUP");
        row("btnMenuDown", "MNCDN");
        row("btnMenuLeft", "MNCLT");
        row("btnMenuRight", "MNCRT");
        row("btnMenuEnter", "MNENT");
        row("btnMenuBack", "MNRTN");
        row("btnMenuOption", "MNOPT");
        row("btnMenuInfo", "MNINF");
    }
    void buttonsSendTheirCommands() {
        QFETCH(QString, button);
        QFETCH(QByteArray, wire);
        PagesFixture f;
        QVERIFY(f.connectAndHoldTimer());
        QWidget* page = f.showPageOf(button);
        QVERIFY(page);
        auto* control = page->findChild<QAbstractButton*>(button);
        QVERIFY(control);
        QCOMPARE(f.click(control, wire), wire);
        QCOMPARE(f.logLines(), QStringList{">>> " + QString::fromLatin1(wire.chopped(1))});
        QVERIFY(f.session().pollAllowed());  // the window's own send path: polling resumes
    }

    // A press mutes the zone unless the receiver has reported it muted; the button shows what
    // the receiver reports, not the press.
    void zone2MuteFollowsTheReceiver() {
        PagesFixture f;
        QVERIFY(f.connectAndHoldTimer());
        QPushButton* mute = f.showZone2()->ui.btnZone2Mute;
        QVERIFY(mute->isCheckable());
        QCOMPARE(f.click(mute, "Z2MUON\r"), QByteArray("Z2MUON\r"));  // never reported
        QVERIFY(!mute->isChecked());
        f.deliver("Z2MUON\r");
        QVERIFY(mute->isChecked());
        QCOMPARE(f.click(mute, "Z2MUOFF\r"), QByteArray("Z2MUOFF\r"));
        QVERIFY(mute->isChecked());
        f.deliver("Z2MUOFF\r");
        QVERIFY(!mute->isChecked());
        QCOMPARE(f.click(mute, "Z2MUON\r"), QByteArray("Z2MUON\r"));
    }

    // Every way to toggle the mute button (a click, Space, the toggle a screen reader or voice
    // control offers for a checkable button, a toggle from code) sends the zone's command once;
    // the button keeps showing what the receiver reports until its answer comes.
    void zone2MuteActsOnEveryToggle_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("muted");  // as the receiver reported before the toggle
        for (const char* how : {"click", "Space", "accessible toggle", "toggle()"}) {
            QTest::addRow("%s, unmuted", how) << QString::fromLatin1(how) << false;
            QTest::addRow("%s, muted", how) << QString::fromLatin1(how) << true;
        }
    }
    void zone2MuteActsOnEveryToggle() {
        QFETCH(QString, how);
        QFETCH(bool, muted);
        PagesFixture f;
        QVERIFY(f.connectAndHoldTimer());
        f.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.form));
        QPushButton* mute = f.showZone2()->ui.btnZone2Mute;
        f.deliver(muted ? "Z2MUON\r" : "Z2MUOFF\r");
        QCOMPARE(mute->isChecked(), muted);
        QAccessibleInterface* reader = accessible(mute);
        QVERIFY(reader && reader->actionInterface());
        const QStringList actions = reader->actionInterface()->actionNames();
        QVERIFY(actions.contains(QAccessibleActionInterface::toggleAction()));
        QVERIFY(!actions.contains(QAccessibleActionInterface::pressAction()));
        QCOMPARE(bool(reader->state().checked), muted);

        const QByteArray wire = muted ? "Z2MUOFF\r" : "Z2MUON\r";
        f.peer->clearReceived();
        f.debugForm->ui.Msgs->clear();
        if (how == "click") {
            QTest::mouseClick(mute, Qt::LeftButton);
        } else if (how == "Space") {
            mute->setFocus();
            QTest::keyClick(mute, Qt::Key_Space);
        } else if (how == "accessible toggle") {
            reader->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        } else {
            mute->toggle();
        }
        (void)f.peer->waitForReceivedSize(wire.size(), 2000);
        QTest::qWait(QuietMs);
        QCOMPARE(f.peer->received(), wire);
        QCOMPARE(f.logLines(), QStringList{">>> " + QString::fromLatin1(wire.chopped(1))});
        QCOMPARE(mute->isChecked(), muted);  // not yet reported
        QCOMPARE(bool(reader->state().checked), muted);

        f.deliver(wire);  // the receiver reports the new state
        QCOMPARE(mute->isChecked(), !muted);
        QCOMPARE(bool(reader->state().checked), !muted);
        QTest::qWait(QuietMs);
        QCOMPARE(f.peer->received(), wire);  // showing the answer sends nothing
    }

    // Every checkable control of the pages; each is in the toggle tests.
    void checkableControls() {
        PagesFixture f;
        QStringList checkable;
        for (QWidget* page : f.showAll()) {
            for (QAbstractButton* button : page->findChildren<QAbstractButton*>()) {
                if (button->isCheckable()) {
                    checkable << button->objectName();
                }
            }
        }
        QStringList tested{"btnZone2Mute"};
        for (const auto& toggle : checkableToggles()) {
            if (!tested.contains(toggle.button)) {
                tested << toggle.button;
            }
        }
        checkable.sort();
        tested.sort();
        QCOMPARE(checkable, tested);
    }

    // Tab walks every control of a page in order from the tab row, each with the name a screen
    // reader speaks, and Space presses the focused button.
    void keyboardAndScreenReader_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QByteArray>("firstWire");  // Space on the first control
        QTest::newRow("Sound") << "Sound"
                               << QStringList{"btnSoundModePrev", "btnSoundModeNext", "btnMovie",
                                              "btnMusic",         "btnGame",          "btnDirect",
                                              "btnPureDirect",    "btnStereo",        "btnAuto",
                                              "btnSleepOff",      "btnSleep30",       "btnSleep60",
                                              "btnSleep90",       "btnSleep120",      "btnQuick1",
                                              "btnQuick2",        "btnQuick3",        "btnQuick4",
                                              "btnQuick5"}
                               << QStringList{"Previous Sound Mode",
                                              "Next Sound Mode",
                                              "MOVIE",
                                              "MUSIC",
                                              "GAME",
                                              "DIRECT",
                                              "PURE DIRECT",
                                              "STEREO",
                                              "AUTO",
                                              "OFF",
                                              "30 MIN",
                                              "60 MIN",
                                              "90 MIN",
                                              "120 MIN",
                                              "QUICK 1",
                                              "QUICK 2",
                                              "QUICK 3",
                                              "QUICK 4",
                                              "QUICK 5"}
                               << QByteArray("MSLEFT\r");
        QTest::newRow("Zone 2") << "Zone 2" << QStringList{"btnZone2On",        "btnZone2Off",
                                                           "btnZone2VolUp",     "btnZone2VolDown",
                                                           "btnZone2Mute",      "btnZone2CD",
                                                           "btnZone2USB",       "btnZone2Server",
                                                           "btnZone2IRadio",    "btnZone2Tuner",
                                                           "btnZone2FollowMain"}
                                << QStringList{"Zone 2 On",
                                               "Zone 2 Off",
                                               "Zone 2 Volume Up",
                                               "Zone 2 Volume Down",
                                               "Zone 2 Mute",
                                               "CD",
                                               "USB",
                                               "Media Server",
                                               "Internet Radio",
                                               "Tuner",
                                               "Follow Main"}
                                << QByteArray("Z2ON\r");
        // Before the receiver says which, the dialogue level is offered, not the enhancer.
        QTest::newRow("Audio") << "Audio"
                               << QStringList{"btnBassDown",
                                              "btnBassUp",
                                              "btnToneControl",
                                              "btnTrebleDown",
                                              "btnTrebleUp",
                                              "btnDialogueLevelDown",
                                              "btnDialogueLevelUp",
                                              "btnDialogueLevel",
                                              "btnDynamicEq",
                                              "btnDynamicVolumeOff",
                                              "btnDynamicVolumeLight",
                                              "btnDynamicVolumeMedium",
                                              "btnDynamicVolumeHeavy",
                                              "btnEcoOn",
                                              "btnEcoAuto",
                                              "btnEcoOff"}
                               << QStringList{"Bass Down",
                                              "Bass Up",
                                              "Tone Control",
                                              "Treble Down",
                                              "Treble Up",
                                              "Dialogue Level Down",
                                              "Dialogue Level Up",
                                              "Dialogue Level",
                                              "Dynamic EQ",
                                              "Dynamic Volume Off",
                                              "Dynamic Volume Light",
                                              "Dynamic Volume Medium",
                                              "Dynamic Volume Heavy",
                                              "ECO On",
                                              "ECO Auto",
                                              "ECO Off"}
                               << QByteArray("PSBAS DOWN\r");
        QTest::newRow("Setup") << "Setup"
                               << QStringList{"btnMenuOn",   "btnMenuOff",   "btnMenuUp",
                                              "btnMenuLeft", "btnMenuEnter", "btnMenuRight",
                                              "btnMenuDown", "btnMenuBack",  "btnMenuOption",
                                              "btnMenuInfo"}
                               << QStringList{"Menu On", "Menu Off", "Up",   "Left",   "Enter",
                                              "Right",   "Down",     "Back", "Option", "Info"}
                               << QByteArray("MNMEN ON\r");
    }
    void keyboardAndScreenReader() {
        QFETCH(QString, page);
        QFETCH(QStringList, order);
        QFETCH(QStringList, names);
        QFETCH(QByteArray, firstWire);
        PagesFixture f;
        QVERIFY(f.connectAndHoldTimer());
        f.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.form));
        QWidget* shown = f.showPageOf(order.first());
        QVERIFY(shown);
        QCOMPARE(f.form->ui.PageControl1->tabText(f.form->ui.PageControl1->currentIndex()), page);
        QCOMPARE(tabOrder(f, shown), order);
        QStringList heard;
        for (const QString& control : order) {
            heard << accessible(shown->findChild<QWidget*>(control))->text(QAccessible::Name);
        }
        QCOMPARE(heard, names);

        // The shown values read as they are, with their purpose as description.
        for (QLabel* label : shown->findChildren<QLabel*>()) {
            if (label->frameShape() == QFrame::Panel || label->text().isEmpty()) {
                QVERIFY2(!accessible(label)->text(QAccessible::Description).isEmpty(),
                         qPrintable(label->objectName()));
            }
        }

        auto* first = shown->findChild<QAbstractButton*>(order.first());
        first->setFocus();
        f.peer->clearReceived();
        QTest::keyClick(first, Qt::Key_Space);
        QVERIFY(f.peer->waitForReceivedSize(firstWire.size()));
        QCOMPARE(f.peer->received(), firstWire);
    }

    // The designed queries of each tick stay as they are; the extra query comes after them,
    // and only once source, volume and mute have been answered.
    void firstTicksKeepTheirOrder_data() {
        QTest::addColumn<Lines>("script");
        QTest::newRow("source, volume and mute answered one by one")
            << Lines{">SI?\rMV?\rMU?\r",
                     "<SICD\r",
                     ">BDSTATUS?\rMV?\rMU?\r",
                     "<MV50\rMVMAX 98\r",
                     ">BDSTATUS?\rMU?\r",
                     "<MUOFF\r",
                     ">BDSTATUS?\rMS?\r",
                     "<BDSTATUS ABCDEFGHIJK0012XYZ0345\rMSSTEREO\r",
                     ">SLP?\r"};
        QTest::newRow("source word the window does not know")
            << Lines{">SI?\rMV?\rMU?\r", "<SIDVD\rMV50\rMUON\r", ">SI?\rMS?\r", ">SI?\rSLP?\r"};
        QTest::newRow("mute before volume")
            << Lines{">SI?\rMV?\rMU?\r", "<SICD\rMUOFF\r", ">BDSTATUS?\rMV?\r", "<MV50\r",
                     ">BDSTATUS?\rMS?\r"};
        QTest::newRow("volume and mute before the source") << Lines{
            ">SI?\rMV?\rMU?\r", "<MV50\rMUOFF\r", ">SI?\r", "<SICD\r", ">BDSTATUS?\rMS?\r"};
        QTest::newRow("tuner") << Lines{"<SITUNER\rMV50\rMUOFF\r", ">TFAN?\rMS?\r",
                                        "<TMANFM\rMSSTEREO\r", ">TM?\rSLP?\r"};
    }
    void firstTicksKeepTheirOrder() {
        QFETCH(Lines, script);
        PagesFixture f;
        QVERIFY(f.connectAndHoldTimer());
        runScript(f, script);
    }

    // A connect forgets what the pages knew and asks again once volume and mute are answered;
    // the source the window kept counts as known. The bar's level stays, as the bar does.
    void connectForgetsWhatThePagesKnew() {
        PagesFixture f;
        QVERIFY(f.connectAndHoldTimer());
        SoundPage* sound = f.showSound();
        Zone2Page* zone2 = f.showZone2();
        f.deliver("SICD\rMV445\rMVMAX 98\rMUOFF\rMSSTEREO\rSLP030\rZ2ON\rZ255\rZ2MUON\rZ2CD\r");
        QCOMPARE(zone2->ui.lbZone2Power->text(), QStringLiteral("ZONE 2 ON"));

        QVERIFY(f.clickConnect());
        f.session().setPollTimerActive(false);
        for (QLabel* label :
             {sound->ui.lbSoundMode, sound->ui.lbSleepTimer, sound->ui.lbVolumeLimit,
              zone2->ui.lbZone2Power, zone2->ui.lbZone2Volume, zone2->ui.lbZone2Source}) {
            QVERIFY2(label->text().isEmpty(), qPrintable(label->objectName()));
        }
        QVERIFY(!zone2->ui.btnZone2Mute->isChecked());
        QCOMPARE(f.form->ui.pbVolume->toolTip(), QStringLiteral("-35.5 dB"));
        QVERIFY(f.peer->waitForReceivedSize(5));  // PWON on the new connection
        runScript(f, {">MV?\rMU?\r", "<MV445\rMUOFF\r", ">MS?\r", "<MSSTEREO\r", ">SLP?\r"});
        QCOMPARE(sound->ui.lbSoundMode->text(), QStringLiteral("STEREO"));
    }

    // The whole round against the simulator with the poll timer running: the pages fill in
    // without a press, and every button's effect comes back as the receiver reports it.
    void pagesFollowTheSimulator() {
        SimulatorRunner sim;
        const quint16 port = sim.start();
        QVERIFY(port != 0);
        PagesFixture f;
        f.session().setPort(port);
        SoundPage* sound = f.showSound();
        Zone2Page* zone2 = f.showZone2();
        f.form->btnConnectClick();

        QVERIFY(eventually([&] {
            return sound->ui.lbSoundMode->text() == "STEREO" &&
                   sound->ui.lbSleepTimer->text() == "Sleep: off" &&
                   sound->ui.lbVolumeLimit->text() == "Volume limit: +18.0 dB" &&
                   zone2->ui.lbZone2Power->text() == "ZONE 2 OFF" &&
                   zone2->ui.lbZone2Volume->text() == "-40.0 dB" &&
                   zone2->ui.lbZone2Source->text() == "Main zone source" &&
                   sim.receivedCommands().contains("Z2MU?");
        }));
        QCOMPARE(f.form->ui.pbVolume->toolTip(), QStringLiteral("-30.0 dB"));
        const Lines asked = sim.receivedCommands();
        qsizetype previous = -1;
        for (const char* query : {"MS?", "SLP?", "Z2?", "Z2MU?"}) {
            // Asked in turn; answered at the first or (late reply) the second asking.
            QVERIFY2(asked.indexOf(query) > previous, query);
            QVERIFY2(asked.count(query) <= 2, query);
            previous = asked.indexOf(query);
        }

        const struct {
            QWidget* page;
            QAbstractButton* button;
            std::function<bool()> shows;
        } presses[] = {
            {sound, sound->ui.btnMovie,
             [&] { return sound->ui.lbSoundMode->text() == "DOLBY DIGITAL"; }},
            {sound, sound->ui.btnSoundModeNext,
             [&] { return sound->ui.lbSoundMode->text() == "DTS SURROUND"; }},
            {sound, sound->ui.btnSleep30,
             [&] { return sound->ui.lbSleepTimer->text() == "Sleep: 30 min"; }},
            {zone2, zone2->ui.btnZone2On,
             [&] { return zone2->ui.lbZone2Power->text() == "ZONE 2 ON"; }},
            {zone2, zone2->ui.btnZone2VolUp,
             [&] { return zone2->ui.lbZone2Volume->text() == "-39.5 dB"; }},
            {zone2, zone2->ui.btnZone2Mute, [&] { return zone2->ui.btnZone2Mute->isChecked(); }},
            {zone2, zone2->ui.btnZone2USB,
             [&] { return zone2->ui.lbZone2Source->text() == "USB"; }},
            {f.form->ui.TabSheet1, f.form->ui.btnVolUp,
             [&] { return f.form->ui.pbVolume->toolTip() == QStringLiteral("-29.5 dB"); }},
        };
        for (const auto& press : presses) {
            f.form->ui.PageControl1->setCurrentWidget(
                press.page == f.form->ui.TabSheet1 ? press.page : press.page->parentWidget());
            QTest::mouseClick(press.button, Qt::LeftButton);
            QVERIFY2(eventually(press.shows), qPrintable(press.button->objectName()));
        }
        // A Marantz knows no quick select's query, asked before smart select's.
        Lines unknown = sim.unknownCommands();
        unknown.removeAll("MSQUICK ?");
        QCOMPARE(unknown, Lines{});
    }

    // A receiver without zone 2 never answers Z2? or Z2MU?: each is asked five times, then no
    // more; the other queries are answered once.
    void receiverWithoutZone2() {
        SimulatorRunner sim;
        const quint16 port = sim.start();
        QVERIFY(port != 0);
        SimulatedState state = sim.state();
        state.hasZone2 = false;
        sim.setState(state);
        PagesFixture f;
        f.session().setPort(port);
        f.form->btnConnectClick();

        QVERIFY(sim.waitForCommand("Z2?", 25000, 5));  // after the other extra queries
        QVERIFY(sim.waitForCommand("Z2MU?", 5000, 5));
        QTest::qWait(1500);  // a few more query ticks
        const Lines asked = sim.receivedCommands();
        QCOMPARE(asked.count("Z2?"), 5);
        QCOMPARE(asked.count("Z2MU?"), 5);
        QVERIFY(asked.count("MS?") >= 1 && asked.count("MS?") <= 2);
        QVERIFY(asked.count("SLP?") >= 1 && asked.count("SLP?") <= 2);
        Zone2Page* zone2 = f.showZone2();
        QVERIFY(zone2->ui.lbZone2Power->text().isEmpty());
        QCOMPARE(f.showSound()->ui.lbSoundMode->text(), QStringLiteral("STEREO"));
    }
};

QTEST_MAIN(TestExtraPages)
#include "tst_extrapages.moc"
