// Quick select, the Audio and Setup pages and the tab row that holds them, driven through the
// real widgets against a scripted receiver and the receiver simulator.
#include "pagesfixture.h"

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

using namespace pagetest;

class TestAudioPages : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // A screen reader switches the toolkit's accessibility on; offscreen nobody does.
        QPlatformAccessibility* platform =
            QGuiApplicationPrivate::platformIntegration()->accessibility();
        QVERIFY(platform);
        platform->setActive(true);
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
        // The receiver of 2010 knows no input lists.
        unknown.removeAll("SSFUN ?");
        unknown.removeAll("SSSOD ?");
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
            "Z2MUOFF\rZ3ON\rZ3MUOFF\rSSFUN END\rSSSOD END\rMSQUICK0\rPSBAS 50\r"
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
};

QTEST_MAIN(TestAudioPages)
#include "tst_audiopages.moc"
