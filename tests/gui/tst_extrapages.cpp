// The pages after the designed four ("Now Playing", "Sound", "Audio", "Zones", "Setup"), the
// volume bar's level in dB and the poll's extra queries, driven through the real widgets against
// a scripted receiver and the receiver simulator. Quick select, the Audio and Setup pages' own
// controls and the tab row: tst_audiopages; the Now Playing page: tst_nowplaying.

#include "pagesfixture.h"

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <QComboBox>

using namespace pagetest;

// Most slots drive one window through PagesFixture: f.deliver() plays the receiver's lines and
// f.peer records what the window sent. The last few connect to a SimulatorRunner instead, which
// answers by itself while the poll timer runs. The two sides are checked together throughout: a
// report must change the display without causing a send, and a press must send its line without
// changing the display ahead of the receiver's answer.
class TestExtraPages : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once before the other slots. The tests that read names, descriptions and
    // checked states through accessible() depend on it.
    void initTestCase() {
        // A screen reader switches the toolkit's accessibility on; offscreen nobody does.
        QPlatformAccessibility* platform =
            QGuiApplicationPrivate::platformIntegration()->accessibility();
        QVERIFY(platform);
        platform->setActive(true);
    }

    // The pages after the designed four, built when first shown, in the designed pages' font.
    void pagesAfterTheDesignedFour() {
        // Compares the tab captions first, then shows the late pages one after another and
        // measures them. The null lookups ahead of the first show prove that opening the window
        // has not built them.
        PagesFixture f;
        QTabWidget* pages = f.form->ui.PageControl1;
        QStringList captions;
        for (int i = 0; i < pages->count(); ++i) {
            captions << pages->tabText(i);
        }
        QCOMPARE(captions, (QStringList{"Controls", "Display", "Radio Stations", "Options",
                                        "Now Playing", "Sound", "Audio", "Zones", "Setup"}));
        QVERIFY(!f.form->findChild<SoundPage*>());
        QVERIFY(!f.form->findChild<AudioPage*>());
        QVERIFY(!f.form->findChild<ZonesPage*>());
        QVERIFY(!f.form->findChild<SetupPage*>());

        SoundPage* sound = f.showSound();
        QVERIFY(sound && sound->isVisible());
        AudioPage* audio = f.showAudio();
        QVERIFY(audio && audio->isVisible());
        ZonesPage* zones = f.showZones();
        QVERIFY(zones && zones->isVisible());
        SetupPage* setup = f.showSetup();
        QVERIFY(setup && setup->isVisible());
        // Pairs each page with a sample button for the font check. The Zones page appears twice so
        // that a button from both of its columns is looked at.
        const std::pair<QWidget*, QAbstractButton*> built[] = {
            {sound, sound->ui.btnMovie},
            {audio, audio->ui.btnBassUp},
            {zones, zones->column(2)->ui.btnOn},
            {zones, zones->column(3)->ui.btnVolDown},
            {setup, setup->ui.btnMenuEnter}};
        for (const auto& [page, button] : built) {
            QCOMPARE(page->geometry(), QRect(0, 0, 451, 258));
            QCOMPARE(page->parentWidget()->size(), QSize(451, 258));
            QCOMPARE(page->font(), f.form->ui.TabSheet1->font());
            QCOMPARE(button->font(), f.form->ui.btnConnect->font());
            // Every control lies inside the page.
            for (QWidget* control : page->findChildren<QWidget*>()) {
                // findChildren also returns nested widgets, such as those inside a zone column,
                // whose geometry is relative to their own parent. Mapping the origin to the page
                // puts them all in one coordinate system.
                const QRect area(control->mapTo(page, QPoint()), control->size());
                QVERIFY2(page->rect().contains(area), qPrintable(control->objectName()));
            }
        }
        // One column per zone, side by side inside the page, on the Sound page's grid.
        f.showZones();
        for (const int zone : {2, 3}) {
            ZoneColumn* column = zones->column(zone);
            // Holds because the Zones page was brought to the front again just before; the Setup
            // page was the last one shown and had hidden it.
            QVERIFY(column->isVisible());
            QCOMPARE(column->zone(), zone);
            // Zone 2 covers x 10 to 219 and zone 3 covers 230 to 439, which leaves a gap of 10
            // pixels between them and fits into the page width of 451.
            QCOMPARE(column->geometry(), QRect(zone == 2 ? 10 : 230, 0, 210, 258));
            QCOMPARE(column->ui.lbHeading->text(), QStringLiteral("Zone %1").arg(zone));
            // Limited to direct children, because a widget's geometry can be compared with the
            // column's rectangle only if the column is its parent.
            for (QWidget* control : column->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                QVERIFY2(column->rect().contains(control->geometry()),
                         qPrintable(control->objectName()));
            }
            QCOMPARE(column->ui.cbSource->font(), f.form->ui.btnConnect->font());
        }
        QCOMPARE(sound->ui.btnMovie->size(), f.form->ui.btnConnect->size());
        QCOMPARE(f.form->findChildren<SoundPage*>().size(), 1);  // built once
        f.showSound();
        QCOMPARE(f.form->findChildren<SoundPage*>().size(), 1);
    }

    // The bar keeps its designed position; its hint and description read the level in dB.
    void volumeBarReadsDecibels_data() {
        // The level is the receiver's number minus 80, where a third digit counts tenths: 445 is
        // 44.5 and reads -35.5 dB, 805 is 80.5 and reads +0.5 dB. The bar itself takes the whole
        // part alone, 44 and 80.
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("level");
        QTest::newRow("half step") << QByteArray("MV445\r") << 44 << "-35.5 dB";
        QTest::newRow("above 0 dB") << QByteArray("MV805\r") << 80 << "+0.5 dB";
        QTest::newRow("tenths") << QByteArray("MV453\r") << 45 << "-34.7 dB";
        // The lowest setting has no level in dB and reads "---". Both 00 and 99 stand for it, yet
        // the bar still goes to the number received, 0 or 99.
        QTest::newRow("minimum") << QByteArray("MV00\r") << 0 << "---";
        QTest::newRow("older minimum") << QByteArray("MV99\r") << 99 << "---";
        QTest::newRow("older minimum, half step") << QByteArray("MV995\r") << 99 << "---";
        QTest::newRow("top") << QByteArray("MV98\r") << 98 << "+18.0 dB";
        // 98.5 would work out as +18.5 dB but is held at the top, +18.0 dB.
        QTest::newRow("above the top") << QByteArray("MV985\r") << 98 << "+18.0 dB";
        // The MVMAX line also begins with MV, but it must move neither the bar nor its level: both
        // stay at 50, which is -30.0 dB.
        QTest::newRow("ceiling is no level") << QByteArray("MV50\rMVMAX 98\r") << 50 << "-30.0 dB";
    }
    void volumeBarReadsDecibels() {
        QFETCH(QByteArray, lines);
        QFETCH(int, position);
        QFETCH(QString, level);
        PagesFixture f;
        QVERIFY(f.connectAndHoldTimer());
        // No level is shown until the receiver has reported one.
        QVERIFY(f.form->ui.pbVolume->toolTip().isEmpty());
        f.deliver(lines);
        QCOMPARE(f.form->ui.pbVolume->value(), position);
        QCOMPARE(f.form->ui.pbVolume->toolTip(), level);
        QCOMPARE(accessible(f.form->ui.pbVolume)->text(QAccessible::Description), level);
    }

    void soundPageShowsWhatTheReceiverReports_data() {
        // The rows with pageFirst false deliver the line while the page does not exist yet. They
        // fail if the page merely reacts to new lines and does not take over what is already known
        // when it is built.
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<bool>("pageFirst");     // shown before the lines arrive, or after
        QTest::addColumn<QStringList>("texts");  // mode, sleep timer, volume limit
        QTest::newRow("surround mode")
            << QByteArray("MSDOLBY DIGITAL\r") << true << QStringList{"DOLBY DIGITAL", "", ""};
        // MSQUICK1 and MSSMART1 share the MS prefix with the sound modes, so without an exception
        // they would replace STEREO on the label.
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
        // 705 is 70.5, and 70.5 minus 80 gives -9.5 dB, the same reckoning as for the main volume.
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
        // Builds the page if the lines came first; otherwise it returns the one already shown.
        SoundPage* page = f.showSound();
        QVERIFY(page);
        QCOMPARE((QStringList{page->ui.lbSoundMode->text(), page->ui.lbSleepTimer->text(),
                              page->ui.lbVolumeLimit->text()}),
                 texts);
    }

    // Each zone's column shows the lines with its prefix, zone 3 as zone 2: "Z@" in a line is the
    // zone's prefix, "Z#" the other zone's; "@" in a text the zone's number.
    void zonesPageShowsWhatTheReceiverReports_data() {
        QTest::addColumn<int>("zone");
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QStringList>("texts");  // power, level, source as the chooser shows it
        QTest::addColumn<bool>("muted");
        for (const int zone : {2, 3}) {
            // Writes each case once for both zones. For zone 3, "Z@ON" becomes "Z3ON", "Z#ON"
            // becomes "Z2ON" and "ZONE @ ON" becomes "ZONE 3 ON". The texts come in by value, so
            // replacing inside them leaves the caller's list alone.
            const auto row = [zone](const char* name, const char* lines, QStringList texts,
                                    bool muted) {
                const QByteArray own = "Z" + QByteArray::number(zone);
                const QByteArray other = zone == 2 ? "Z3" : "Z2";
                for (QString& text : texts) {
                    text.replace(u'@', QString::number(zone));
                }
                QTest::addRow("zone %d: %s", zone, name)
                    << zone << QByteArray(lines).replace("Z@", own).replace("Z#", other) << texts
                    << muted;
            };
            row("on", "Z@ON\r", {"ZONE @ ON", "", ""}, false);
            row("off", "Z@ON\rZ@OFF\r", {"ZONE @ OFF", "", ""}, false);
            // Two digits after the prefix are a level: 55 minus 80 is -25.0 dB. With three digits
            // the last counts tenths, so 405 is 40.5 and reads -39.5 dB.
            row("level", "Z@55\r", {"", "-25.0 dB", ""}, false);
            row("level half step", "Z@405\r", {"", "-39.5 dB", ""}, false);
            row("source", "Z@CD\r", {"", "", "CD"}, false);
            row("follows main", "Z@SOURCE\r", {"", "", "Follow Main"}, false);
            row("muted", "Z@MUON\r", {"", "", ""}, true);
            row("unmuted", "Z@MUON\rZ@MUOFF\r", {"", "", ""}, false);
            row("answer to the status query", "Z@ON\rZ@TUNER\rZ@45\r",
                {"ZONE @ ON", "-35.0 dB", "TUNER"}, false);
            // These lines carry the zone's prefix and do not name an input. Taking one for a
            // source would push CD out of the chooser.
            row("the zone's other lines are no source",
                "Z@CD\rZ@PSBAS 50\rZ@CVFL 50\rZ@HPFOFF\rZ@CSST\rZ@HDA THR\rZ@STBY2H\r"
                "Z@SMART1\r",
                {"", "", "CD"}, false);
            // An input name may hold a slash, and it must still be accepted right after a line
            // that has to be ignored.
            row("another input", "Z@CD\rZ@PSBAS 50\rZ@SAT/CBL\r", {"", "", "SAT/CBL"}, false);
            // The zone is given a complete state first, then the other zone reports different
            // values for all of it. Nothing here may change, the mute included.
            row("the other zone's lines", "Z@OFF\rZ@40\rZ@CD\rZ#ON\rZ#55\rZ#TUNER\rZ#MUON\r",
                {"ZONE @ OFF", "-40.0 dB", "CD"}, false);
        }
    }
    void zonesPageShowsWhatTheReceiverReports() {
        QFETCH(int, zone);
        QFETCH(QByteArray, lines);
        QFETCH(QStringList, texts);
        QFETCH(bool, muted);
        PagesFixture f;
        QVERIFY(f.connectAndHoldTimer());
        ZoneColumn* column = f.showZone(zone);
        QVERIFY(column);
        f.deliver(lines);
        QCOMPARE((QStringList{column->ui.lbPower->text(), column->ui.lbVolume->text(),
                              column->ui.cbSource->currentText()}),
                 texts);
        QCOMPARE(column->ui.btnMute->isChecked(), muted);
        QCOMPARE(accessible(column->ui.lbPower)->text(QAccessible::Name), texts[0]);
        QCOMPARE(accessible(column->ui.cbSource)->text(QAccessible::Value), texts[2]);
        // The wait lets a send caused by filling the widgets arrive; a chooser that treated its
        // own redraw as a choice would be caught here.
        QTest::qWait(QuietMs);
        QCOMPARE(f.peer->received(), QByteArray());  // showing sends nothing
    }

    // The button's object name doubles as the row name. A zone button needs its column in front,
    // as in "Zone2Column/btnOn", because both columns use the same object names.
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
        for (const int zone : {2, 3}) {
            // Joins prefix, ending and carriage return, so zone 2 with "UP" gives "Z2UP" on the
            // wire.
            const auto zoneRow = [zone](const char* button, const char* ending) {
                const QString name = QStringLiteral("Zone%1Column/%2").arg(zone).arg(button);
                QTest::newRow(qPrintable(name))
                    << name << "Z" + QByteArray::number(zone) + ending + '\r';
            };
            zoneRow("btnOn", "ON");
            zoneRow("btnOff", "OFF");
            zoneRow("btnVolUp", "UP");
            zoneRow("btnVolDown", "DOWN");
        }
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
        // The cast gives both branches of the conditional one common pointer type. The column
        // prefix in the name tells that the Zones page is wanted; for other names the fixture
        // finds the page by the button.
        QWidget* page = button.startsWith(QLatin1String("Zone"))
                            ? static_cast<QWidget*>(f.showZones())
                            : f.showPageOf(button);
        QVERIFY(page);
        auto* control = qobject_cast<QAbstractButton*>(findControl(page, button));
        QVERIFY(control);
        QCOMPARE(f.click(control, wire), wire);
        // The log holds the line without its carriage return, so the last byte is cut off before
        // comparing.
        QCOMPARE(f.logLines(), QStringList{">>> " + QString::fromLatin1(wire.chopped(1))});
        QVERIFY(f.session().pollAllowed());  // the window's own send path: polling resumes
    }

    // The source chooser lists the receiver's inputs by name and "Follow Main", and shows the
    // source the receiver reports; redrawing it sends nothing. Choosing from the keyboard, from
    // the open list or with the mouse wheel sends the zone's prefix and the input's code once.
    void zoneSourceChooser_data() {
        // The expected codes follow from the list order CD, TUNER, USB, IRADIO, SERVER, BD, Follow
        // Main. From CD, Down gives TUNER, End gives the last item and two steps in the open list
        // give USB. Up starts at the last item and gives BD.
        QTest::addColumn<int>("zone");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QByteArray>("wire");
        for (const int zone : {2, 3}) {
            const QByteArray prefix = "Z" + QByteArray::number(zone);
            QTest::addRow("zone %d, Down", zone) << zone << "Down" << prefix + "TUNER\r";
            QTest::addRow("zone %d, Up", zone) << zone << "Up" << prefix + "BD\r";
            QTest::addRow("zone %d, End", zone) << zone << "End" << prefix + "SOURCE\r";
            QTest::addRow("zone %d, list", zone) << zone << "list" << prefix + "USB\r";
        }
    }
    // Runs in three stages: reports fill and move the chooser without a send, one choice sends one
    // line, and the receiver's answer is then shown without a further send.
    void zoneSourceChooser() {
        QFETCH(int, zone);
        QFETCH(QString, how);
        QFETCH(QByteArray, wire);
        const QByteArray prefix = "Z" + QByteArray::number(zone);
        PagesFixture f;
        QVERIFY(f.connectAndHoldTimer());
        f.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.form));
        QComboBox* chooser = f.showZone(zone)->ui.cbSource;
        // An index of -1 means that nothing is selected, so the chooser does not pretend to know a
        // source before the first report.
        QCOMPARE(chooser->currentIndex(), -1);  // nothing reported yet

        // Reports: the zone's source, then inputs the receiver names; the list grows, the
        // reported source stays current, nothing goes out.
        f.deliver(prefix + "SOURCE\r");
        QCOMPARE(chooser->currentText(), QStringLiteral("Follow Main"));
        // DVD is no longer in the list checked further down, once the zone has moved on to CD. BD,
        // named by the main source line SIBD, is there although neither zone uses it.
        f.deliver(prefix + "DVD\r");  // an input not listed yet joins the list
        QCOMPARE(chooser->currentText(), QStringLiteral("DVD"));
        f.deliver("SIBD\r" + prefix + "CD\r");
        QStringList items;
        QStringList codes;
        for (int i = 0; i < chooser->count(); ++i) {
            items << chooser->itemText(i);
            codes << chooser->itemData(i).toString();
        }
        QCOMPARE(items,
                 (QStringList{"CD", "TUNER", "USB", "IRADIO", "SERVER", "BD", "Follow Main"}));
        for (QString& code : codes) {
            // An item's data holds the complete command, such as "Z2CD". Cutting off the two
            // prefix characters lets one expected list serve both zones.
            QVERIFY2(code.startsWith(QLatin1String(prefix)), qPrintable(code));
            code.remove(0, 2);
        }
        QCOMPARE(codes, (QStringList{"CD", "TUNER", "USB", "IRADIO", "SERVER", "BD", "SOURCE"}));
        QCOMPARE(chooser->currentText(), QStringLiteral("CD"));
        QTest::qWait(QuietMs);
        QCOMPARE(f.peer->received(), QByteArray());

        // At CD, the first item, Up would have nowhere to go, so the receiver first reports the
        // last item.
        if (how == "Up") {
            f.deliver(prefix + "SOURCE\r");  // the last item
            QCOMPARE(chooser->currentIndex(), chooser->count() - 1);
        }
        // Empties the log so that the comparison below sees nothing but the line the choice sends.
        f.debugForm->ui.Msgs->clear();
        // In the open list the keys go to the view, not to the combo box. Moving over TUNER on the
        // way to USB must not send anything; the choice counts when Return is pressed.
        if (how == "list") {
            chooser->showPopup();
            QVERIFY(QTest::qWaitForWindowExposed(chooser->view()));
            QTest::keyClick(chooser->view(), Qt::Key_Down);
            QTest::keyClick(chooser->view(), Qt::Key_Down);
            QTest::keyClick(chooser->view(), Qt::Key_Return);
        } else {
            chooser->setFocus();
            const Qt::Key key = how == "Down" ? Qt::Key_Down
                                : how == "Up" ? Qt::Key_Up
                                              : Qt::Key_End;
            QTest::keyClick(chooser, key);
        }
        (void)f.peer->waitForReceivedSize(wire.size(), 2000);
        // Goes on listening after the expected bytes have come, so that a choice sent twice is
        // noticed.
        QTest::qWait(QuietMs);
        QCOMPARE(f.peer->received(), wire);
        QCOMPARE(f.logLines(), QStringList{">>> " + QString::fromLatin1(wire.chopped(1))});

        // The receiver's answer is what the chooser then shows.
        f.deliver(wire);
        // The answer has the same text as the command, so the bytes just sent are played back as
        // the receiver's report.
        QCOMPARE(chooser->currentData().toString(), QString::fromLatin1(wire.chopped(1)));
        QTest::qWait(QuietMs);
        QCOMPARE(f.peer->received(), wire);
    }

    // A press mutes the zone unless the receiver has reported it muted; the button shows what
    // the receiver reports, not the press.
    void zoneMuteFollowsTheReceiver_data() {
        QTest::addColumn<int>("zone");
        QTest::newRow("zone 2") << 2;
        QTest::newRow("zone 3") << 3;
    }
    // Separates the two things the button does: the command depends on the last reported state,
    // and the checked look follows the reports alone. An ordinary checkable button would flip at
    // the press, which is why isChecked() is tested both before and after each answer.
    void zoneMuteFollowsTheReceiver() {
        QFETCH(int, zone);
        const QByteArray prefix = "Z" + QByteArray::number(zone);
        PagesFixture f;
        QVERIFY(f.connectAndHoldTimer());
        QPushButton* mute = f.showZone(zone)->ui.btnMute;
        QVERIFY(mute->isCheckable());
        // Without a report the zone counts as unmuted, so the first press sends MUON. The button
        // stays unchecked, because the receiver has not confirmed anything.
        QCOMPARE(f.click(mute, prefix + "MUON\r"), prefix + "MUON\r");  // never reported
        QVERIFY(!mute->isChecked());
        f.deliver(prefix + "MUON\r");
        QVERIFY(mute->isChecked());
        QCOMPARE(f.click(mute, prefix + "MUOFF\r"), prefix + "MUOFF\r");
        QVERIFY(mute->isChecked());
        f.deliver(prefix + "MUOFF\r");
        QVERIFY(!mute->isChecked());
        // A mute report for the other zone must not check this button, and the next press must
        // still send MUON rather than MUOFF.
        f.deliver((zone == 2 ? "Z3" : "Z2") + QByteArray("MUON\r"));  // the other zone's
        QVERIFY(!mute->isChecked());
        QCOMPARE(f.click(mute, prefix + "MUON\r"), prefix + "MUON\r");
    }

    // Every way to toggle a zone's mute button (a click, Space, the toggle a screen reader or
    // voice control offers for a checkable button, a toggle from code) sends the zone's command
    // once; the button keeps showing what the receiver reports until its answer comes.
    void zoneMuteActsOnEveryToggle_data() {
        // Two zones, four ways to toggle and two starting states give 16 rows.
        QTest::addColumn<int>("zone");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("muted");  // as the receiver reported before the toggle
        for (const int zone : {2, 3}) {
            for (const char* how : {"click", "Space", "accessible toggle", "toggle()"}) {
                QTest::addRow("zone %d, %s, unmuted", zone, how)
                    << zone << QString::fromLatin1(how) << false;
                QTest::addRow("zone %d, %s, muted", zone, how)
                    << zone << QString::fromLatin1(how) << true;
            }
        }
    }
    // The ways to toggle differ in which signals and events they cause: an accessible toggle or a
    // call to toggle() involves no mouse or key press at all. Handling that hangs on a single one
    // of these paths would miss the others or send twice.
    void zoneMuteActsOnEveryToggle() {
        QFETCH(int, zone);
        QFETCH(QString, how);
        QFETCH(bool, muted);
        const QByteArray prefix = "Z" + QByteArray::number(zone);
        PagesFixture f;
        QVERIFY(f.connectAndHoldTimer());
        f.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.form));
        QPushButton* mute = f.showZone(zone)->ui.btnMute;
        f.deliver(prefix + (muted ? "MUON\r" : "MUOFF\r"));
        QCOMPARE(mute->isChecked(), muted);
        QAccessibleInterface* reader = accessible(mute);
        QVERIFY(reader && reader->actionInterface());
        QCOMPARE(reader->text(QAccessible::Name), QStringLiteral("Zone %1 Mute").arg(zone));
        const QStringList actions = reader->actionInterface()->actionNames();
        // A checkable button offers assistive tools the toggle action in place of the press
        // action, so that is the action which has to work.
        QVERIFY(actions.contains(QAccessibleActionInterface::toggleAction()));
        QVERIFY(!actions.contains(QAccessibleActionInterface::pressAction()));
        QCOMPARE(bool(reader->state().checked), muted);

        // The command asks for the opposite of the reported state: a zone reported muted gets
        // MUOFF.
        const QByteArray wire = prefix + (muted ? "MUOFF\r" : "MUON\r");
        // Bytes and log are cleared after the setup, so that what is compared below comes from the
        // toggle alone.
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
        // The toggle itself has flipped the button, so it must have been set back to the reported
        // state, and setting it back must not have sent a second command.
        QCOMPARE(mute->isChecked(), muted);  // not yet reported
        QCOMPARE(bool(reader->state().checked), muted);

        f.deliver(wire);  // the receiver reports the new state
        QCOMPARE(mute->isChecked(), !muted);
        QCOMPARE(bool(reader->state().checked), !muted);
        QTest::qWait(QuietMs);
        QCOMPARE(f.peer->received(), wire);  // showing the answer sends nothing
    }

    // Every checkable control of the pages; each is in the toggle tests (the zones' mute
    // buttons in the test above).
    void checkableControls() {
        // Keeps the toggle tests complete. A checkable button added to a page without a test shows
        // up as a surplus name in one list, and a tested name that no longer exists shows up in
        // the other.
        PagesFixture f;
        QStringList checkable;
        for (QWidget* page : f.showAll()) {
            for (QAbstractButton* button : page->findChildren<QAbstractButton*>()) {
                if (button->isCheckable()) {
                    checkable << controlName(page, button);
                }
            }
        }
        QStringList tested{"Zone2Column/btnMute", "Zone3Column/btnMute"};
        // checkableToggles() may name a button more than once, so repeats are skipped; a doubled
        // entry would make the lists differ for no reason.
        for (const auto& toggle : checkableToggles()) {
            if (!tested.contains(toggle.button)) {
                tested << toggle.button;
            }
        }
        // The pages and the test tables list the buttons in different orders, so both are sorted
        // before they are compared.
        checkable.sort();
        tested.sort();
        QCOMPARE(checkable, tested);
    }

    // Tab walks every control of a page in order from the tab row, each with the name a screen
    // reader speaks, and Space presses the focused button.
    void keyboardAndScreenReader_data() {
        // The order and names columns run in parallel: the name at a position is what a screen
        // reader must speak for the control at the same position. A control moved in one list has
        // to move in the other.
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
        // Built by loop because both columns must offer the same controls in the same order, zone
        // 2 entirely before zone 3. The spoken names carry the zone number, since "Volume Up"
        // alone would not tell the columns apart.
        QStringList zoneOrder;
        QStringList zoneNames;
        for (const int zone : {2, 3}) {
            for (const char* control :
                 {"btnOn", "btnOff", "btnVolUp", "btnVolDown", "btnMute", "cbSource"}) {
                zoneOrder << QStringLiteral("Zone%1Column/%2").arg(zone).arg(control);
            }
            for (const char* name : {"On", "Off", "Volume Up", "Volume Down", "Mute", "Source"}) {
                zoneNames << QStringLiteral("Zone %1 %2").arg(zone).arg(name);
            }
        }
        QTest::newRow("Zones") << "Zones" << zoneOrder << zoneNames << QByteArray("Z2ON\r");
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
        // The arrow buttons are walked in reading order, top to bottom and left to right: Up, then
        // Left, Enter and Right, then Down.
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
        // The Zones page is asked for directly because its control names start with a column name;
        // for the other pages the first control is enough to find the page.
        QWidget* shown =
            page == "Zones" ? static_cast<QWidget*>(f.showZones()) : f.showPageOf(order.first());
        QVERIFY(shown);
        QCOMPARE(f.form->ui.PageControl1->tabText(f.form->ui.PageControl1->currentIndex()), page);
        QCOMPARE(tabOrder(f, shown), order);
        QStringList heard;
        for (const QString& control : order) {
            heard << accessible(findControl(shown, control))->text(QAccessible::Name);
        }
        QCOMPARE(heard, names);

        // The shown values read as they are, with their purpose as description.
        for (QLabel* label : shown->findChildren<QLabel*>()) {
            // A framed or empty label is a field for a value. Empty or cryptic text tells a
            // listener nothing, so such a label must have a description; plain captions with text
            // are exempt.
            if (label->frameShape() == QFrame::Panel || label->text().isEmpty()) {
                QVERIFY2(!accessible(label)->text(QAccessible::Description).isEmpty(),
                         qPrintable(label->objectName()));
            }
        }

        auto* first = qobject_cast<QAbstractButton*>(findControl(shown, order.first()));
        // Space goes to the focused first control, and the line expected in firstWire shows that
        // the focused button really was pressed.
        first->setFocus();
        f.peer->clearReceived();
        QTest::keyClick(first, Qt::Key_Space);
        QVERIFY(f.peer->waitForReceivedSize(firstWire.size()));
        QCOMPARE(f.peer->received(), firstWire);
        if (page == "Zones") {
            // The zone 3 column's buttons from the keyboard too. A screen reader on Linux names
            // a combo box by the label it is labelled by (its own name is its current text), so
            // each source caption is named for its zone.
            ZonesPage* zones = static_cast<ZonesPage*>(shown);
            for (const int zone : {2, 3}) {
                const ZoneColumn* column = zones->column(zone);
                // The buddy link is what ties the caption to the combo box, both for the keyboard
                // and for assistive tools.
                QCOMPARE(column->ui.lbSourceCaption->buddy(), column->ui.cbSource);
                QCOMPARE(accessible(column->ui.lbSourceCaption)->text(QAccessible::Name),
                         QStringLiteral("Zone %1 Source").arg(zone));
            }
            ZoneColumn* zone3 = zones->column(3);
            // Both presses are in the zone 3 column, since the first control of the page has
            // already covered zone 2.
            for (const auto& [button, line] : {std::pair{zone3->ui.btnVolUp, "Z3UP\r"},
                                               std::pair{zone3->ui.btnOff, "Z3OFF\r"}}) {
                button->setFocus();
                f.peer->clearReceived();
                QTest::keyClick(button, Qt::Key_Space);
                QVERIFY(f.peer->waitForReceivedSize(int(qstrlen(line))));
                QCOMPARE(f.peer->received(), QByteArray(line));
            }
        }
    }

    // The designed queries of each tick stay as they are; the extra query comes after them,
    // and only once source, volume and mute have been answered.
    void firstTicksKeepTheirOrder_data() {
        // In a script a line starting with ">" is what the window must send in one tick, and one
        // starting with "<" is what the receiver then reports. The steps depend on each other, so
        // their order is part of the test.
        QTest::addColumn<Lines>("script");
        // A query leaves the tick once it has been answered: after SICD the source query gives way
        // to BDSTATUS?, after MV50 the volume query is gone, after MUOFF the mute query. That is
        // the first tick with room for an extra query, MS?, and the tick after its answer goes on
        // to SLP?.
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
        // The window keeps asking SI? because it cannot place SIDVD, but the receiver did answer.
        // The extra queries must therefore start all the same and not wait for a known source.
        QTest::newRow("source word the window does not know")
            << Lines{">SI?\rMV?\rMU?\r", "<SIDVD\rMV50\rMUON\r", ">SI?\rMS?\r", ">SI?\rSLP?\r"};
        QTest::newRow("mute before volume")
            << Lines{">SI?\rMV?\rMU?\r", "<SICD\rMUOFF\r", ">BDSTATUS?\rMV?\r", "<MV50\r",
                     ">BDSTATUS?\rMS?\r"};
        // Volume and mute are answered but the source is not, so the second tick holds SI? alone.
        // MS? may join only after SICD.
        QTest::newRow("volume and mute before the source") << Lines{
            ">SI?\rMV?\rMU?\r", "<MV50\rMUOFF\r", ">SI?\r", "<SICD\r", ">BDSTATUS?\rMS?\r"};
        // Begins with the receiver's lines, so the very first tick already has source, volume and
        // mute. The tuner's own query changes between the ticks, and the extra one still comes
        // last.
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
        // Fills both pages with reports, connects again and checks that everything learned over
        // the old link is gone. Old values left standing would look like reports from the new
        // link.
        PagesFixture f;
        QVERIFY(f.connectAndHoldTimer());
        SoundPage* sound = f.showSound();
        ZonesPage* zones = f.showZones();
        f.deliver(
            "SICD\rMV445\rMVMAX 98\rMUOFF\rMSSTEREO\rSLP030\rZ2ON\rZ255\rZ2MUON\rZ2CD\r"
            "Z3ON\rZ345\rZ3MUON\rZ3TUNER\r");
        QCOMPARE(zones->column(2)->ui.lbPower->text(), QStringLiteral("ZONE 2 ON"));
        QCOMPARE(zones->column(3)->ui.lbPower->text(), QStringLiteral("ZONE 3 ON"));

        QVERIFY(f.clickConnect());
        // Connecting starts the poll timer again; it is stopped so that the ticks come from the
        // script and not from the clock.
        f.session().setPollTimerActive(false);
        for (QLabel* label :
             {sound->ui.lbSoundMode, sound->ui.lbSleepTimer, sound->ui.lbVolumeLimit}) {
            QVERIFY2(label->text().isEmpty(), qPrintable(label->objectName()));
        }
        for (const int zone : {2, 3}) {
            ZoneColumn* column = zones->column(zone);
            QVERIFY(column->ui.lbPower->text().isEmpty());
            QVERIFY(column->ui.lbVolume->text().isEmpty());
            // An empty chooser means no selection at all, not the first input of the list.
            QCOMPARE(column->ui.cbSource->currentIndex(), -1);
            QVERIFY(!column->ui.btnMute->isChecked());
        }
        // Still the level from MV445, 44.5 minus 80.
        QCOMPARE(f.form->ui.pbVolume->toolTip(), QStringLiteral("-35.5 dB"));
        // Waits for the 5 bytes of "PWON" and its carriage return, so that they do not mix with
        // the first tick of the script.
        QVERIFY(f.peer->waitForReceivedSize(5));  // PWON on the new connection
        // No SI? appears, because the source CD outlived the connect. The extra queries start over
        // from MS? although the sound mode had been known before.
        runScript(f, {">MV?\rMU?\r", "<MV445\rMUOFF\r", ">MS?\r", "<MSSTEREO\r", ">SLP?\r"});
        QCOMPARE(sound->ui.lbSoundMode->text(), QStringLiteral("STEREO"));
    }

    // The whole round against the simulator with the poll timer running: the pages fill in
    // without a press, every control puts its command on the wire once, and its effect comes
    // back as the receiver reports it.
    void pagesFollowTheSimulator() {
        // Runs against a simulator that keeps a state and answers by itself, so a press is tested
        // as far as its visible effect. Both pages are shown before connecting, which makes their
        // queries and reports visible from the start.
        SimulatorRunner sim;
        const quint16 port = sim.start();
        QVERIFY(port != 0);
        PagesFixture f;
        f.session().setPort(port);
        SoundPage* sound = f.showSound();
        ZonesPage* zones = f.showZones();
        ZoneColumn* zone2 = zones->column(2);
        ZoneColumn* zone3 = zones->column(3);
        f.form->btnConnectClick();

        // Waits for all labels together, since the queries are spread over several ticks. Z3MU? is
        // looked for in the record because its answer cannot be seen: an unmuted zone looks just
        // like one that has not reported.
        QVERIFY(eventually([&] {
            return sound->ui.lbSoundMode->text() == "STEREO" &&
                   sound->ui.lbSleepTimer->text() == "Sleep: off" &&
                   sound->ui.lbVolumeLimit->text() == "Volume limit: +18.0 dB" &&
                   zone2->ui.lbPower->text() == "ZONE 2 OFF" &&
                   zone2->ui.lbVolume->text() == "-40.0 dB" &&
                   zone2->ui.cbSource->currentText() == "Follow Main" &&
                   zone3->ui.lbPower->text() == "ZONE 3 OFF" &&
                   zone3->ui.lbVolume->text() == "-45.0 dB" &&
                   zone3->ui.cbSource->currentText() == "TUNER" &&
                   sim.receivedCommands().contains("Z3MU?");
        }));
        QCOMPARE(f.form->ui.pbVolume->toolTip(), QStringLiteral("-30.0 dB"));
        const Lines asked = sim.receivedCommands();
        // Starting at -1 makes the comparison catch a missing query as well: indexOf then returns
        // -1, which is never greater than the previous position.
        qsizetype previous = -1;
        for (const char* query : {"MS?", "SLP?", "Z2?", "Z2MU?", "Z3?", "Z3MU?"}) {
            // Asked in turn; answered at the first or (late reply) the second asking.
            QVERIFY2(asked.indexOf(query) > previous, query);
            QVERIFY2(asked.count(query) <= 2, query);
            previous = asked.indexOf(query);
        }
        QVERIFY(zone2->isVisible() && zone3->isVisible());

        // The commands among what the simulator received since the last press.
        const auto commands = [&sim] {
            Lines lines;
            for (const QByteArray& line : sim.receivedCommands()) {
                // The poll goes on during the presses. Its queries end in "?", except NSE, which
                // is left out by name; what remains are the commands caused by the press.
                if (!line.endsWith('?') && line != "NSE") {
                    lines << line;
                }
            }
            return lines;
        };
        // Returns an action to be run later, not at once: the chooser can take the focus only when
        // its page is in front, and the loop below sees to that first.
        const auto choose = [](QComboBox* chooser, Qt::Key key) {
            return [chooser, key] {
                chooser->setFocus();
                QTest::keyClick(chooser, key);
            };
        };
        const auto click = [](QAbstractButton* button) {
            return [button] { QTest::mouseClick(button, Qt::LeftButton); };
        };
        // The presses build on one another, so their order is fixed. Zone 2 goes from -40.0 to
        // -39.5 dB, Down picks TUNER because Home has just picked CD, and the second mute press of
        // zone 3 unmutes because the first one muted it.
        const struct {
            QWidget* page;
            const char* name;
            std::function<void()> act;
            Lines wire;
            std::function<bool()> shows;
        } presses[] = {
            {sound,
             "MOVIE",
             click(sound->ui.btnMovie),
             {"MSMOVIE"},
             [&] { return sound->ui.lbSoundMode->text() == "DOLBY DIGITAL"; }},
            {sound,
             "next mode",
             click(sound->ui.btnSoundModeNext),
             {"MSRIGHT"},
             [&] { return sound->ui.lbSoundMode->text() == "DTS SURROUND"; }},
            {sound,
             "sleep 30",
             click(sound->ui.btnSleep30),
             {"SLP030"},
             [&] { return sound->ui.lbSleepTimer->text() == "Sleep: 30 min"; }},
            {zones,
             "zone 2 on",
             click(zone2->ui.btnOn),
             {"Z2ON"},
             [&] { return zone2->ui.lbPower->text() == "ZONE 2 ON"; }},
            {zones,
             "zone 2 up",
             click(zone2->ui.btnVolUp),
             {"Z2UP"},
             [&] { return zone2->ui.lbVolume->text() == "-39.5 dB"; }},
            {zones,
             "zone 2 mute",
             click(zone2->ui.btnMute),
             {"Z2MUON"},
             [&] { return zone2->ui.btnMute->isChecked(); }},
            {zones,
             "zone 2 source: Home, the first input",
             choose(zone2->ui.cbSource, Qt::Key_Home),
             {"Z2CD"},
             [&] { return zone2->ui.cbSource->currentText() == "CD"; }},
            {zones,
             "zone 2 source: the next",
             choose(zone2->ui.cbSource, Qt::Key_Down),
             {"Z2TUNER"},
             [&] { return zone2->ui.cbSource->currentText() == "TUNER"; }},
            {zones,
             "zone 3 on",
             click(zone3->ui.btnOn),
             {"Z3ON"},
             [&] { return zone3->ui.lbPower->text() == "ZONE 3 ON"; }},
            {zones,
             "zone 3 down",
             click(zone3->ui.btnVolDown),
             {"Z3DOWN"},
             [&] { return zone3->ui.lbVolume->text() == "-45.5 dB"; }},
            {zones,
             "zone 3 mute",
             click(zone3->ui.btnMute),
             {"Z3MUON"},
             [&] { return zone3->ui.btnMute->isChecked(); }},
            {zones,
             "zone 3 unmute",
             click(zone3->ui.btnMute),
             {"Z3MUOFF"},
             [&] { return !zone3->ui.btnMute->isChecked(); }},
            {zones,
             "zone 3 source: Follow Main",
             choose(zone3->ui.cbSource, Qt::Key_End),
             {"Z3SOURCE"},
             [&] { return zone3->ui.cbSource->currentText() == "Follow Main"; }},
            {zones,
             "zone 3 off",
             click(zone3->ui.btnOff),
             {"Z3OFF"},
             [&] { return zone3->ui.lbPower->text() == "ZONE 3 OFF"; }},
            {f.form->ui.TabSheet1,
             "main volume up",
             click(f.form->ui.btnVolUp),
             {"MUOFF", "MVUP"},  // the window's volume buttons unmute first
             [&] { return f.form->ui.pbVolume->toolTip() == QStringLiteral("-29.5 dB"); }},
        };
        // For each entry: bring its page to the front, clear the record, press, wait for the
        // effect on the display, then compare the commands sent.
        for (const auto& press : presses) {
            // The added pages sit inside a tab, so their parent is what the tab widget knows. The
            // designed sheet is a tab itself and is passed as it is.
            f.form->ui.PageControl1->setCurrentWidget(
                press.page == f.form->ui.TabSheet1 ? press.page : press.page->parentWidget());
            sim.clearRecord();
            press.act();
            QVERIFY2(eventually(press.shows), press.name);
            // The effect may show before a surplus command has gone out, so the record is read
            // after a further pause.
            QTest::qWait(QuietMs);
            const Lines sent = commands();
            // Compares the whole list, so a doubled or additional command fails too; the message
            // names the press and what was really sent.
            QVERIFY2(sent == press.wire,
                     qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(press.name),
                                                             QString::fromLatin1(sent.join(' ')))));
        }
        // After the sources changed, the zones' tone, channel level and high-pass lines came
        // too; the chosen sources stay.
        QTest::qWait(600);
        // The last choices were TUNER for zone 2 and Follow Main for zone 3. Lines with a zone
        // prefix that name no input must not have replaced them.
        QCOMPARE(zone2->ui.cbSource->currentText(), QStringLiteral("TUNER"));
        QCOMPARE(zone3->ui.cbSource->currentText(), QStringLiteral("Follow Main"));
        QCOMPARE(f.state().zone(2).source(), QByteArray("TUNER"));
        // The receiver of 2010 knows no input lists: it leaves both queries unanswered, and
        // they are its only unknown lines.
        Lines unknown = sim.unknownCommands();
        // An unanswered query may be repeated up to the limit MaxUnanswered. More than that would
        // mean the window never gives up.
        for (const char* query : {"SSFUN ?", "SSSOD ?"}) {
            QVERIFY2(unknown.count(query) <= ExtraQueries::MaxUnanswered, query);
            unknown.removeAll(query);
        }
        // A Marantz knows no quick select's query, asked before smart select's.
        unknown.removeAll("MSQUICK ?");
        // With the expected queries taken out nothing may be left, so a misspelled command from
        // any page in this round would show up here.
        QCOMPARE(unknown, Lines{});
    }

    // A receiver without a zone never answers its queries: each is asked five times, then no
    // more, and the zone's column is hidden; the other queries are answered once. Without
    // either zone the Zones tab is hidden. The zone the receiver has keeps working.
    void receiverWithoutZones_data() {
        QTest::addColumn<bool>("zone2");
        QTest::addColumn<bool>("zone3");
        QTest::newRow("no zone 3") << true << false;
        QTest::newRow("no zone 2") << false << true;
        QTest::newRow("neither") << false << false;
    }
    // Switches zones off in the simulator before connecting, waits until the window has stopped
    // asking and compares the two zones: the absent one must be given up and hidden, the present
    // one must still react to its buttons.
    void receiverWithoutZones() {
        QFETCH(bool, zone2);
        QFETCH(bool, zone3);
        SimulatorRunner sim;
        const quint16 port = sim.start();
        QVERIFY(port != 0);
        // The state is a copy: it is changed here and takes effect when it is handed back with
        // setState.
        SimulatedState state = sim.state();
        state.zone2.present = zone2;
        state.zone3.present = zone3;
        sim.setState(state);
        PagesFixture f;
        f.session().setPort(port);
        ZonesPage* zones = f.showZones();
        QTabWidget* pages = f.form->ui.PageControl1;
        // Noted at the start, while the page is known to be shown. The index stays good later on,
        // since hiding a tab does not remove it.
        const int zonesTab = pages->indexOf(zones->parentWidget());
        f.form->btnConnectClick();

        // With both zones missing this is zone 2; the counts in the loop below then check zone 3
        // as well.
        const QByteArray missing = zone2 ? "Z3" : "Z2";
        QVERIFY(sim.waitForCommand(missing + "?", 30000, 5));  // after the other extra queries
        QVERIFY(sim.waitForCommand(missing + "MU?", 5000, 5));
        // Leaves time for a sixth query, which would break the exact count below.
        QTest::qWait(1500);  // a few more query ticks
        const Lines asked = sim.receivedCommands();
        for (const int zone : {2, 3}) {
            const bool present = zone == 2 ? zone2 : zone3;
            const QByteArray prefix = "Z" + QByteArray::number(zone);
            // Works both ways: a missing zone must have been asked exactly five times, and a
            // present one must not have been.
            QCOMPARE(asked.count(prefix + "?") == 5, !present);
            QCOMPARE(asked.count(prefix + "MU?") == 5, !present);
            QVERIFY(present || zones->column(zone)->ui.lbPower->text().isEmpty());
            // Uses isVisibleTo because isVisible would also be false when the whole page is
            // hidden, as it is without either zone; this looks at the column's own setting.
            QCOMPARE(zones->column(zone)->isVisibleTo(zones), present);
            QCOMPARE(f.session().zoneGivenUp(zone), !present);
        }
        QVERIFY(asked.count("MS?") >= 1 && asked.count("MS?") <= 2);
        QVERIFY(asked.count("SLP?") >= 1 && asked.count("SLP?") <= 2);
        // One remaining zone is enough to keep the tab.
        QCOMPARE(pages->isTabVisible(zonesTab), zone2 || zone3);
        QCOMPARE(f.showSound()->ui.lbSoundMode->text(), QStringLiteral("STEREO"));

        if (zone2 || zone3) {
            // Skipped when neither zone exists; otherwise it picks the present one, zone 2 in the
            // row "no zone 3".
            const int zone = zone2 ? 2 : 3;
            ZoneColumn* column = f.showZone(zone);
            QVERIFY(column->isVisible());
            sim.clearRecord();
            QTest::mouseClick(column->ui.btnOn, Qt::LeftButton);
            QVERIFY(eventually([&] {
                return column->ui.lbPower->text() == QStringLiteral("ZONE %1 ON").arg(zone);
            }));
            QVERIFY(sim.receivedCommands().contains("Z" + QByteArray::number(zone) + "ON"));
        }
    }

    // A new link asks for the zones again: a zone given up shows once more until the receiver
    // has left it unanswered again.
    void givenUpZoneReturnsOnConnect() {
        // Connects twice to the same simulator. Zone 3 is missing the first time and present the
        // second, so the column must come back without the window being opened anew.
        SimulatorRunner sim;
        const quint16 port = sim.start();
        QVERIFY(port != 0);
        SimulatedState state = sim.state();
        state.zone3.present = false;
        sim.setState(state);
        PagesFixture f;
        f.session().setPort(port);
        ZoneColumn* zone3 = f.showZone(3);
        f.form->btnConnectClick();
        // The long limit covers the earlier queries of the round and the repeated unanswered ones
        // before the zone is given up.
        QVERIFY(eventually([&] { return !zone3->isVisible(); }, 40000));

        state = sim.state();
        state.zone3.present = true;
        sim.setState(state);
        // The change in the simulator alone brings nothing back, since the window no longer asks
        // for the zone; the new connection makes it ask again.
        f.form->btnConnectClick();
        QVERIFY(eventually([&] { return zone3->ui.lbPower->text() == "ZONE 3 OFF"; }, 20000));
        QVERIFY(zone3->isVisible());
        // Visible alone is not enough, because the column also shows while the answer is pending.
        // The filled power label and this flag together prove that the zone was really accepted.
        QVERIFY(!f.session().zoneGivenUp(3));
    }
};

QTEST_MAIN(TestExtraPages)
#include "tst_extrapages.moc"
