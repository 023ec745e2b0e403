// The pages after the designed four ("Sound", "Audio", "Zone 2", "Setup"), the volume bar's level
// in dB and the
// poll's extra queries, driven through the real widgets against a scripted receiver and the
// receiver simulator.
#include "audiopage.h"
#include "formfixture.h"
#include "setuppage.h"
#include "simulatorrunner.h"
#include "soundpage.h"
#include "zone2page.h"

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <QAccessible>
#include <QAction>
#include <QTabBar>

#include <functional>

namespace {

using Lines = QList<QByteArray>;

// How long to wait for bytes that should not come: longer than the receiving side's delayed
// acknowledgement, which can hold back a second small line sent right after a first.
constexpr int QuietMs = 150;

struct PagesFixture : FormFixture {
    SoundPage* showSound() {
        form->ui.PageControl1->setCurrentWidget(form->findChild<QWidget*>("SoundSheet"));
        return form->findChild<SoundPage*>();
    }
    Zone2Page* showZone2() {
        form->ui.PageControl1->setCurrentWidget(form->findChild<QWidget*>("Zone2Sheet"));
        return form->findChild<Zone2Page*>();
    }
    AudioPage* showAudio() {
        form->ui.PageControl1->setCurrentWidget(form->findChild<QWidget*>("AudioSheet"));
        return form->findChild<AudioPage*>();
    }
    SetupPage* showSetup() {
        form->ui.PageControl1->setCurrentWidget(form->findChild<QWidget*>("SetupSheet"));
        return form->findChild<SetupPage*>();
    }
    // Every page after the designed four, built.
    QList<QWidget*> showAll() { return {showSound(), showAudio(), showZone2(), showSetup()}; }
    // The page that holds the control `name`, shown.
    QWidget* showPageOf(const QString& name) {
        for (QWidget* page : showAll()) {
            if (page->findChild<QWidget*>(name)) {
                form->ui.PageControl1->setCurrentWidget(page->parentWidget());
                return page;
            }
        }
        return nullptr;
    }

    // One query tick; what it put on the wire once `expected` has had time to arrive.
    QByteArray queryTick(const QByteArray& expected) {
        peer->clearReceived();
        session().Tag = 0;
        session().TimerTimer();
        (void)peer->waitForReceivedSize(expected.size(), 2000);
        QTest::qWait(QuietMs);
        return peer->received();
    }

    // What a click on the button put on the wire.
    QByteArray click(QAbstractButton* button, const QByteArray& expected) {
        peer->clearReceived();
        QTest::mouseClick(button, Qt::LeftButton);
        (void)peer->waitForReceivedSize(expected.size(), 2000);
        QTest::qWait(QuietMs);
        return peer->received();
    }
};

// A script of query ticks (">" and the queries expected, "\r" between them) and lines the
// receiver sends ("<" and the lines).
void runScript(PagesFixture& f, const Lines& script) {
    for (qsizetype step = 0; step < script.size(); ++step) {
        const QByteArray& entry = script[step];
        if (entry.startsWith('<')) {
            f.deliver(entry.mid(1));
        } else {
            const QByteArray expected = entry.mid(1);
            const QByteArray wire = f.queryTick(expected);
            QVERIFY2(
                wire == expected,
                qPrintable(QStringLiteral("step %1: %2").arg(step).arg(QString::fromLatin1(wire))));
        }
    }
}

QAccessibleInterface* accessible(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

// The widgets inside `page` that Tab visits, in order, starting from the window's tab row.
QStringList tabOrder(PagesFixture& f, QWidget* page) {
    QTabBar* tabs = f.form->ui.PageControl1->tabBar();
    tabs->setFocus();
    QStringList order;
    for (int press = 0; press < 40; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        if (focused == tabs || !focused || order.contains(focused->objectName())) {
            break;
        }
        if (page->isAncestorOf(focused)) {
            order << focused->objectName();
        }
    }
    return order;
}

// A toggle of a checkable control: what the receiver reported before, the command the toggle
// sends (the receiver reports it back as it is) and whether the control then shows checked.
struct Toggle {
    QString button;
    QByteArray before;
    QByteArray wire;
    bool checkedAfter;
};
QList<Toggle> checkableToggles() {
    return {
        {"btnQuick2", "MSQUICK1", "MSQUICK2", true},
        {"btnQuick1", "MSQUICK1", "MSQUICK1", true},  // recalled again
        {"btnQuick5", "MSSMART0", "MSSMART5", true},
        {"btnQuick3", "MSQUICK0", "MSQUICK3", true},
        {"btnQuick4", "MSQUICK0", "MSQUICK4", true},
        {"btnToneControl", "PSTONE CTRL OFF", "PSTONE CTRL ON", true},
        {"btnToneControl", "PSTONE CTRL ON", "PSTONE CTRL OFF", false},
        {"btnDialogueLevel", "PSDIL OFF", "PSDIL ON", true},
        {"btnDialogueLevel", "PSDIL ON", "PSDIL OFF", false},
        {"btnDialogueEnhancerOff", "PSDEH LOW", "PSDEH OFF", true},
        {"btnDialogueEnhancerLow", "PSDEH OFF", "PSDEH LOW", true},
        {"btnDialogueEnhancerMedium", "PSDEH OFF", "PSDEH MED", true},
        {"btnDialogueEnhancerHigh", "PSDEH HIGH", "PSDEH HIGH", true},
        {"btnDynamicEq", "PSDYNEQ ON", "PSDYNEQ OFF", false},
        {"btnDynamicEq", "PSDYNEQ OFF", "PSDYNEQ ON", true},
        {"btnDynamicVolumeOff", "PSDYNVOL HEV", "PSDYNVOL OFF", true},
        {"btnDynamicVolumeLight", "PSDYNVOL OFF", "PSDYNVOL LIT", true},
        {"btnDynamicVolumeMedium", "PSDYNVOL OFF", "PSDYNVOL MED", true},
        {"btnDynamicVolumeHeavy", "PSDYNVOL OFF", "PSDYNVOL HEV", true},
        {"btnEcoOn", "ECOAUTO", "ECOON", true},
        {"btnEcoAuto", "ECOON", "ECOAUTO", true},
        {"btnEcoOff", "ECOON", "ECOOFF", true},
        {"btnMenuOn", "MNMEN OFF", "MNMEN ON", true},
        {"btnMenuOff", "MNMEN ON", "MNMEN OFF", true},
    };
}

// Waits, serving events, for a condition on the windows.
bool eventually(const std::function<bool()>& condition, int timeoutMs = 8000) {
    return QTest::qWaitFor(condition, timeoutMs);
}

}  // namespace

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

    // Two pages after the designed four, built when first shown, in the designed pages' font.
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

    // More tabs than the designed width holds: the window keeps its designed size, the tab row
    // scrolls, Ctrl+Tab reaches every page in order and a screen reader lists every tab.
    void everyTabReachableInTheDesignedWindow() {
        PagesFixture f;
        f.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.form));
        QTabWidget* pages = f.form->ui.PageControl1;
        QCOMPARE(f.form->size(), QSize(459, 309));
        QCOMPARE(pages->geometry(), QRect(0, 0, 459, 286));
        QVERIFY(pages->tabBar()->width() <= pages->width());
        QVERIFY(pages->tabBar()->usesScrollButtons());
        QStringList captions;
        for (int i = 0; i < pages->count(); ++i) {
            captions << pages->tabText(i);
        }

        QStringList listed;
        QAccessibleInterface* row = accessible(pages->tabBar());
        QVERIFY(row);
        for (int child = 0; child < row->childCount(); ++child) {
            if (row->child(child)->role() == QAccessible::PageTab) {
                listed << row->child(child)->text(QAccessible::Name);
            }
        }
        QCOMPARE(listed, captions);

        pages->setCurrentIndex(0);
        pages->tabBar()->setFocus();
        QStringList visited{pages->tabText(0)};
        for (int press = 1; press <= pages->count(); ++press) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
            visited << pages->tabText(pages->currentIndex());
            QCOMPARE(pages->currentWidget()->size(), QSize(451, 258));
            QCOMPARE(f.form->size(), QSize(459, 309));
        }
        QCOMPARE(visited, captions + QStringList{captions.first()});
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

    // Every way to toggle a checkable control (a click, Space, the toggle a screen reader or
    // voice control offers, a toggle from code) sends its command once; the control keeps
    // showing what the receiver reports until the receiver's answer moves it.
    void checkableControlsActOnEveryToggle_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("before");  // what the receiver reported
        QTest::addColumn<QByteArray>("wire");    // the command, which the receiver then reports
        QTest::addColumn<bool>("checkedAfter");
        for (const char* how : {"click", "Space", "accessible toggle", "toggle()"}) {
            for (const auto& toggle : checkableToggles()) {
                QTest::addRow("%s, %s after %s", qPrintable(toggle.button), how,
                              toggle.before.constData())
                    << QString::fromLatin1(how) << toggle.button << toggle.before + '\r'
                    << toggle.wire + '\r' << toggle.checkedAfter;
            }
        }
    }
    void checkableControlsActOnEveryToggle() {
        QFETCH(QString, how);
        QFETCH(QString, button);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, wire);
        QFETCH(bool, checkedAfter);
        PagesFixture f;
        QVERIFY(f.connectAndHoldTimer());
        f.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.form));
        QWidget* page = f.showPageOf(button);
        QVERIFY(page);
        auto* control = page->findChild<QAbstractButton*>(button);
        f.deliver(before);
        const bool checkedBefore = control->isChecked();
        QAccessibleInterface* reader = accessible(control);
        QVERIFY(reader && reader->actionInterface());
        QVERIFY(reader->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::toggleAction()));
        QCOMPARE(bool(reader->state().checked), checkedBefore);

        f.peer->clearReceived();
        f.debugForm->ui.Msgs->clear();
        if (how == "click") {
            QTest::mouseClick(control, Qt::LeftButton);
        } else if (how == "Space") {
            control->setFocus();
            QTest::keyClick(control, Qt::Key_Space);
        } else if (how == "accessible toggle") {
            reader->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        } else {
            QCOMPARE(how, QStringLiteral("toggle()"));
            control->toggle();
        }
        (void)f.peer->waitForReceivedSize(wire.size(), 2000);
        QTest::qWait(QuietMs);
        QCOMPARE(f.peer->received(), wire);
        QCOMPARE(f.logLines(), QStringList{">>> " + QString::fromLatin1(wire.chopped(1))});
        QCOMPARE(control->isChecked(), checkedBefore);  // not yet reported

        f.deliver(wire);
        QCOMPARE(control->isChecked(), checkedAfter);
        QCOMPARE(bool(reader->state().checked), checkedAfter);
        QTest::qWait(QuietMs);
        QCOMPARE(f.peer->received(), wire);  // showing the answer sends nothing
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

    // Quick select against both makes: the buttons take the receiver's word, a toggle recalls
    // the preset (the receiver answers with the preset's settings), a press held over a second
    // and the context menu store the present settings in it.
    void quickSelectFollowsTheSimulator_data() {
        QTest::addColumn<ReceiverMake>("make");
        QTest::addColumn<QString>("word");
        QTest::newRow("denon") << ReceiverMake::Denon << "QUICK";
        QTest::newRow("marantz") << ReceiverMake::Marantz << "SMART";
    }
    void quickSelectFollowsTheSimulator() {
        QFETCH(ReceiverMake, make);
        QFETCH(QString, word);
        SimulatorRunner sim;
        const quint16 port = sim.start();
        QVERIFY(port != 0);
        sim.setMake(make);
        PagesFixture f;
        f.session().setPort(port);
        SoundPage* sound = f.showSound();
        const std::array<QPushButton*, 5> quick{sound->ui.btnQuick1, sound->ui.btnQuick2,
                                                sound->ui.btnQuick3, sound->ui.btnQuick4,
                                                sound->ui.btnQuick5};
        f.form->btnConnectClick();
        QVERIFY(eventually(
            [&] {
                return f.state().reported(ReceiverState::QuickSelectReport) &&
                       quick[4]->text() == word + " 5";
            },
            20000));  // a Marantz answers the second asking, a round later
        QCOMPARE(accessible(quick[2])->text(QAccessible::Name), word + " 3");
        for (QPushButton* button : quick) {
            QVERIFY(!button->isChecked());  // none recalled yet
        }
        const QByteArray command = "MS" + word.toLatin1();

        QTest::mouseClick(quick[2], Qt::LeftButton);
        QVERIFY(sim.waitForCommand(command + "3"));
        QVERIFY(eventually([&] { return quick[2]->isChecked(); }));
        QVERIFY(eventually([&] { return sound->ui.lbSoundMode->text() == "MULTI CH STEREO"; }));
        QCOMPARE(sim.state().source, QByteArray("IRADIO"));

        // Held over a second: the preset stores, the release recalls nothing.
        QTest::mousePress(quick[1], Qt::LeftButton);
        QVERIFY(sim.waitForCommand(command + "2 MEMORY", 3000));
        QTest::mouseRelease(quick[1], Qt::LeftButton);
        QTest::qWait(400);
        QVERIFY(!sim.receivedCommands().contains(command + "2"));
        QVERIFY(quick[2]->isChecked());
        QVERIFY(!quick[1]->isChecked());
        QCOMPARE(sim.state().quickPresets[1].source, QByteArray("IRADIO"));

        // A short press recalls.
        QTest::mousePress(quick[1], Qt::LeftButton);
        QTest::qWait(300);
        QTest::mouseRelease(quick[1], Qt::LeftButton);
        QVERIFY(sim.waitForCommand(command + "2"));
        QVERIFY(eventually([&] { return quick[1]->isChecked() && !quick[2]->isChecked(); }));

        // The context menu's action stores.
        const QList<QAction*> actions = quick[4]->actions();
        QCOMPARE(actions.size(), 1);
        QCOMPARE(actions.first()->text(), QStringLiteral("Save Current Settings"));
        QCOMPARE(quick[4]->contextMenuPolicy(), Qt::ActionsContextMenu);
        actions.first()->trigger();
        QVERIFY(sim.waitForCommand(command + "5 MEMORY"));
        QTest::qWait(400);
        QVERIFY(!sim.receivedCommands().contains(command + "5"));
        QVERIFY(quick[1]->isChecked());

        const QList<QByteArray> received = sim.receivedCommands();
        const QList<QByteArray> quickLines{command + "3", command + "2 MEMORY", command + "2",
                                           command + "5 MEMORY"};
        QList<QByteArray> sent;
        for (const QByteArray& line : received) {
            if (line.startsWith(command) && !line.endsWith(" ?")) {
                sent << line;
            }
        }
        QCOMPARE(sent, quickLines);
    }

    // The Audio page against the simulator: filled in from the answers to its queries without
    // a press; every control's effect comes back as the receiver reports it. A receiver with a
    // dialogue enhancer shows that instead of the dialogue level.
    void audioPageFollowsTheSimulator_data() {
        QTest::addColumn<ReceiverMake>("make");
        QTest::addColumn<bool>("enhancer");
        QTest::newRow("denon, dialogue level") << ReceiverMake::Denon << false;
        QTest::newRow("marantz, dialogue enhancer") << ReceiverMake::Marantz << true;
    }
    void audioPageFollowsTheSimulator() {
        QFETCH(ReceiverMake, make);
        QFETCH(bool, enhancer);
        SimulatorRunner sim;
        const quint16 port = sim.start();
        QVERIFY(port != 0);
        SimulatedState state = sim.state();
        state.make = make;
        state.dialogueEnhancer = enhancer;
        state.bass = 44;
        sim.setState(state);
        PagesFixture f;
        f.session().setPort(port);
        AudioPage* audio = f.showAudio();
        f.form->btnConnectClick();
        QVERIFY(eventually(
            [&] {
                return audio->ui.lbBass->text() == "-6 dB" &&
                       audio->ui.lbTreble->text() == "0 dB" &&
                       audio->ui.btnToneControl->isChecked() &&
                       audio->ui.btnDynamicEq->isChecked() &&
                       audio->ui.btnDynamicVolumeOff->isChecked() &&
                       audio->ui.btnEcoAuto->isChecked() &&
                       f.state().reported(ReceiverState::DialogueReport);
            },
            20000));
        QCOMPARE(audio->ui.rowDialogueLevel->isVisible(), !enhancer);
        QCOMPARE(audio->ui.rowDialogueEnhancer->isVisible(), enhancer);

        struct Press {
            QAbstractButton* button;
            std::function<bool()> shows;
        };
        QList<Press> presses{
            {audio->ui.btnBassDown, [&] { return audio->ui.lbBass->text() == "-6 dB"; }},
            {audio->ui.btnBassUp, [&] { return audio->ui.lbBass->text() == "-5 dB"; }},
            {audio->ui.btnTrebleUp, [&] { return audio->ui.lbTreble->text() == "+1 dB"; }},
            {audio->ui.btnTrebleDown, [&] { return audio->ui.lbTreble->text() == "0 dB"; }},
            {audio->ui.btnToneControl, [&] { return !audio->ui.btnToneControl->isChecked(); }},
            {audio->ui.btnDynamicEq, [&] { return !audio->ui.btnDynamicEq->isChecked(); }},
            {audio->ui.btnDynamicVolumeMedium,
             [&] {
                 return audio->ui.btnDynamicVolumeMedium->isChecked() &&
                        !audio->ui.btnDynamicVolumeOff->isChecked();
             }},
            {audio->ui.btnEcoOff,
             [&] {
                 return audio->ui.btnEcoOff->isChecked() && !audio->ui.btnEcoAuto->isChecked();
             }},
        };
        if (enhancer) {
            presses.append({audio->ui.btnDialogueEnhancerHigh,
                            [&] { return audio->ui.btnDialogueEnhancerHigh->isChecked(); }});
        } else {
            presses.append({{audio->ui.btnDialogueLevel,
                             [&] { return audio->ui.btnDialogueLevel->isChecked(); }},
                            {audio->ui.btnDialogueLevelUp,
                             [&] { return audio->ui.lbDialogueLevel->text() == "+1 dB"; }}});
        }
        for (const Press& press : presses) {
            QTest::mouseClick(press.button, Qt::LeftButton);
            QVERIFY2(eventually(press.shows), qPrintable(press.button->objectName()));
        }
        const SimulatedState after = sim.state();
        QCOMPARE(after.bass, 45);
        QCOMPARE(after.treble, 50);
        QVERIFY(!after.toneControl);
        QVERIFY(!after.dynamicEq);
        QCOMPARE(after.dynamicVolume, QByteArray("MED"));
        QCOMPARE(after.eco, QByteArray("OFF"));
        QCOMPARE(enhancer ? after.dialogueEnhancerLevel : QByteArray::number(after.dialogueLevel),
                 enhancer ? QByteArray("HIGH") : QByteArray("51"));
        Lines unknown = sim.unknownCommands();
        unknown.removeAll(make == ReceiverMake::Marantz ? "MSQUICK ?" : "MSSMART ?");
        unknown.removeAll(enhancer ? "PSDIL ?" : "PSDEH ?");
        QCOMPARE(unknown, Lines{});
    }

    // A control whose query goes unanswered five times is hidden (the receiver has none); the
    // one it answers stays. A line that reports a hidden one later brings it back.
    void unansweredControlsAreHidden() {
        PagesFixture f;
        QVERIFY(f.connectAndHoldTimer());
        AudioPage* audio = f.showAudio();
        f.deliver(
            "SICD\rBDSTATUS ABCDEFGHIJK0012XYZ0345\rMV50\rMUOFF\rMSSTEREO\rSLPOFF\rZ2ON\r"
            "Z2MUOFF\rMSQUICK0\rPSBAS 50\r"
            "PSTONE CTRL ON\rPSDIL OFF\rPSDYNEQ ON\rPSDYNVOL OFF\rMNMEN OFF\r");
        QWidget* const rows[] = {audio->ui.rowBass,        audio->ui.rowTreble,
                                 audio->ui.rowToneControl, audio->ui.rowDialogueLevel,
                                 audio->ui.rowDynamicEq,   audio->ui.rowDynamicVolume,
                                 audio->ui.rowEco};
        for (QWidget* row : rows) {
            QVERIFY2(row->isVisible(), qPrintable(row->objectName()));
        }
        // Left unanswered: the treble and ECO.
        int treble = 0;
        int eco = 0;
        for (int tickCount = 0; tickCount < 12; ++tickCount) {
            QVERIFY(audio->ui.rowTreble->isVisible());
            QVERIFY(audio->ui.rowEco->isVisible());
            const QByteArray wire = f.queryTick(treble + eco < 10 ? "?\r" : "");
            treble += int(wire.count("PSTRE ?\r"));
            eco += int(wire.count("ECO?\r"));
            if (treble + eco == 10) {
                break;
            }
        }
        QCOMPARE(treble, ExtraQueries::MaxUnanswered);
        QCOMPARE(eco, ExtraQueries::MaxUnanswered);
        QVERIFY(audio->ui.rowEco->isVisible());   // its last asking may still be answered
        QCOMPARE(f.queryTick(""), QByteArray());  // nothing left to ask
        QVERIFY(!audio->ui.rowTreble->isVisible());
        QVERIFY(!audio->ui.rowEco->isVisible());
        for (QWidget* row :
             {audio->ui.rowBass, audio->ui.rowToneControl, audio->ui.rowDialogueLevel,
              audio->ui.rowDynamicEq, audio->ui.rowDynamicVolume}) {
            QVERIFY2(row->isVisible(), qPrintable(row->objectName()));
        }
        QVERIFY(!audio->ui.rowDialogueEnhancer->isVisible());
        f.deliver("ECOON\r");
        QVERIFY(audio->ui.rowEco->isVisible());
        QVERIFY(audio->ui.btnEcoOn->isChecked());
        // A new connection asks again and shows every control until then.
        QVERIFY(f.clickConnect());
        QVERIFY(audio->ui.rowTreble->isVisible());
    }

    // With a key of the pad focused, the arrow keys, Enter and Backspace drive the receiver's
    // menu; elsewhere on the page they do not.
    void setupPadFromTheKeyboard_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("Up") << int(Qt::Key_Up) << QByteArray("MNCUP\r");
        QTest::newRow("Down") << int(Qt::Key_Down) << QByteArray("MNCDN\r");
        QTest::newRow("Left") << int(Qt::Key_Left) << QByteArray("MNCLT\r");
        QTest::newRow("Right") << int(Qt::Key_Right) << QByteArray("MNCRT\r");
        QTest::newRow("Return") << int(Qt::Key_Return) << QByteArray("MNENT\r");
        QTest::newRow("Enter") << int(Qt::Key_Enter) << QByteArray("MNENT\r");
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << QByteArray("MNRTN\r");
    }
    void setupPadFromTheKeyboard() {
        QFETCH(int, key);
        QFETCH(QByteArray, wire);
        PagesFixture f;
        QVERIFY(f.connectAndHoldTimer());
        f.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.form));
        SetupPage* setup = f.showSetup();
        for (QAbstractButton* focused : {static_cast<QAbstractButton*>(setup->ui.btnMenuEnter),
                                         static_cast<QAbstractButton*>(setup->ui.btnMenuBack)}) {
            focused->setFocus();
            f.peer->clearReceived();
            QTest::keyClick(focused, Qt::Key(key));
            (void)f.peer->waitForReceivedSize(wire.size(), 2000);
            QTest::qWait(QuietMs);
            QCOMPARE(f.peer->received(), wire);
            QCOMPARE(QApplication::focusWidget(), focused);  // the focus stays on the pad
        }
        setup->ui.btnMenuOption->setFocus();
        f.peer->clearReceived();
        QTest::keyClick(setup->ui.btnMenuOption, Qt::Key(key));
        QTest::qWait(QuietMs * 2);
        QCOMPARE(f.peer->received(), QByteArray());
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
