// What every command button and the F2 key put on the wire, and the state they leave.
#include "formfixture.h"

#include <QClipboard>
#include <cerrno>

namespace {
// Marks rows in which the button must leave panel 0 alone. buttons() writes "before" into the
// panel ahead of the click and expects that text back when it meets this marker. An empty string
// could not serve, since the source buttons really do empty the panel.
const QString Unchanged = QStringLiteral("(unchanged)");
}

// Qt Test runs a slot once per row of the slot with the same name plus "_data". The bodies build a
// fresh FormFixture for each row, so no mute state, source or received byte carries over from one
// row to the next. Received bytes are compared whole, so any extra line on the wire fails the row,
// not just a missing one.
class TestCommandButtons : public QObject {
    Q_OBJECT
private slots:
    // The columns must be declared in the order in which the row lambda streams its values,
    // because Qt Test matches them by position and type. QFETCH then reads them by name.
    void buttons_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("mute");
        QTest::addColumn<bool>("needNseBefore");
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<int>("sourceAfter");
        QTest::addColumn<int>("muteAfter");
        QTest::addColumn<QString>("panel0After");
        QTest::addColumn<bool>("needVolumeAfter");
        QTest::addColumn<bool>("needNseAfter");

        // The TSource values are cast to int because their columns are declared as int; streaming
        // the enum itself would not match the column type. In the mute columns the rows use 1 for
        // muted, 2 for not muted and 0 for not known.
        auto row = [](const char* name, const char* control, TSource source, int mute, bool needNse,
                      const QByteArray& wire, TSource sourceAfter, int muteAfter,
                      const QString& panel0, bool needVolume, bool needNseAfter) {
            QTest::newRow(name) << QString(control) << int(source) << mute << needNse << wire
                                << int(sourceAfter) << muteAfter << panel0 << needVolume
                                << needNseAfter;
        };
        // Volume keeps the mute state and panel 0 although it sends MUOFF.
        row("volume up", "btnVolUp", srcCD, 1, false, "MUOFF\rMVUP\r", srcCD, 1, Unchanged, true,
            false);
        row("volume up speed button", "sbVolUp", srcCD, 1, false, "MUOFF\rMVUP\r", srcCD, 1,
            Unchanged, true, false);
        // Volume down sends its own line first and the unmute second, the reverse of volume up.
        // The whole byte string is compared, so swapping the two lines fails the row.
        row("volume down", "btnVolDown", srcCD, 2, false, "MVDOWN\rMUOFF\r", srcCD, 2, Unchanged,
            true, false);
        row("volume down speed button", "sbVolDown", srcCD, 2, false, "MVDOWN\rMUOFF\r", srcCD, 2,
            Unchanged, true, false);
        // The state goes to 0, not to 1: after the press the window counts the mute as unknown
        // until the receiver answers, although panel 0 already reads "MUTE".
        row("mute while not muted", "btnMute", srcCD, 2, false, "MUON\r", srcCD, 0, "MUTE", false,
            false);
        row("unmute shows the source name", "btnMute", srcMServer, 1, false, "MUOFF\r", srcMServer,
            0, "MSERVER", false, false);
        // With state 0 there is nothing to toggle, so the press sends no bytes and changes
        // nothing. This is also what keeps a second quick press silent, see muteTwiceSendsOnce.
        row("mute not yet reported", "btnMute", srcCD, 0, false, "", srcCD, 0, Unchanged, false,
            false);
        row("mute from the display page", "sbMuteOff", srcUSB, 2, false, "MUON\r", srcUSB, 0,
            "MUTE", false, false);
        row("standby", "btnStandby", srcCD, 2, false, "PWSTANDBY\r", srcCD, 2, Unchanged, false,
            false);
        // A source button does not assume that the new source took effect: it sets the source to
        // srcUndefined and empties panel 0. The mute state stays at 2.
        row("media server", "btnServer", srcCD, 2, false, "SISERVER\r", srcUndefined, 2, "", false,
            false);
        row("USB", "btnUSB", srcCD, 2, false, "SIUSB\r", srcUndefined, 2, "", false, false);
        row("CD", "btnCD", srcUSB, 2, false, "SICD\r", srcUndefined, 2, "", false, false);
        row("internet radio", "btnInternetRadio", srcCD, 2, false, "SIIRADIO\r", srcUndefined, 2,
            "", false, false);
        // The three tuner buttons send two lines, first the switch to the tuner and then the band
        // or mode. The second line tells DAB, FM and AM apart.
        row("DAB tuner", "btnDAB", srcCD, 2, false, "SITUNER\rTMDA\r", srcUndefined, 2, "", false,
            false);
        row("FM tuner", "btnFM", srcCD, 2, false, "SITUNER\rTMANFM\r", srcUndefined, 2, "", false,
            false);
        row("AM tuner", "btnAM", srcCD, 2, false, "SITUNER\rTMANAM\r", srcUndefined, 2, "", false,
            false);
        // The current source picks the command: a disc gets the BD line, a network source the NS
        // line. Both set needNSE, which the row starts as false so that the change can be seen.
        row("play disc", "btnPlay", srcCD, 2, false, "BDPLAY\r", srcCD, 2, Unchanged, false, true);
        row("play network", "btnPlay", srcUSB, 2, false, "NS9A\r", srcUSB, 2, Unchanged, false,
            true);
        // Stop must clear needNSE, so these two rows start with it set; starting from false, a
        // button that never touched the flag would pass as well.
        row("stop disc", "btnStop", srcCD, 2, true, "BDSTOP\r", srcCD, 2, Unchanged, false, false);
        row("stop network", "btnStop", srcMServer, 2, true, "NS9C\rNS9M\r", srcMServer, 2,
            Unchanged, false, false);
        row("next disc", "btnNext", srcCD, 2, false, "BDSKIP +\r", srcCD, 2, Unchanged, false,
            false);
        // For a network source the skip is followed by NS9A, the line that Play sends for such a
        // source.
        row("next network", "btnNext", srcUSB, 2, false, "NS9D\rNS9A\r", srcUSB, 2, Unchanged,
            false, false);
        row("previous disc", "btnPrev", srcCD, 2, false, "BDSKIP -\r", srcCD, 2, Unchanged, false,
            false);
        // The longest sequence in the table: NS9C, which also opens the network stop, then NS9E
        // twice, then NS9A as in the network play. For a disc one line is enough.
        row("previous network", "btnPrev", srcIRadio, 2, false, "NS9C\rNS9E\rNS9E\rNS9A\r",
            srcIRadio, 2, Unchanged, false, false);
        row("random", "btnRand", srcUSB, 2, false, "NS9K\r", srcUSB, 2, Unchanged, false, false);
        // AM and FM share one command and DAB has its own. With plain srcTuner the band is still
        // open, so the row further down expects nothing on the wire.
        row("band up AM", "btnTuneUp", srcAM, 2, false, "TFANUP\r", srcAM, 2, Unchanged, false,
            false);
        row("band up FM", "btnTuneUp", srcFM, 2, false, "TFANUP\r", srcFM, 2, Unchanged, false,
            false);
        row("band up DAB", "btnTuneUp", srcDAB, 2, false, "TFDAUP\r", srcDAB, 2, Unchanged, false,
            false);
        row("band up before the band is known", "btnTuneUp", srcTuner, 2, false, "", srcTuner, 2,
            Unchanged, false, false);
        row("band down FM", "btnTuneDown", srcFM, 2, false, "TFANDOWN\r", srcFM, 2, Unchanged,
            false, false);
        row("band down DAB", "btnTuneDown", srcDAB, 2, false, "TFDADOWN\r", srcDAB, 2, Unchanged,
            false, false);
        // Outside the tuner sources the band buttons stay silent, so a press while a disc is the
        // source sends no tuner line.
        row("band down on a disc", "btnTuneDown", srcCD, 2, false, "", srcCD, 2, Unchanged, false,
            false);
    }
    // Puts the window into the row's starting state, clicks the real button with the mouse, then
    // compares both the bytes sent and the state left behind. It covers the whole way from the
    // widget to the socket, not just the handler.
    void buttons() {
        QFETCH(QString, control);
        QFETCH(int, source);
        QFETCH(int, mute);
        QFETCH(bool, needNseBefore);
        QFETCH(QByteArray, wire);
        QFETCH(int, sourceAfter);
        QFETCH(int, muteAfter);
        QFETCH(QString, panel0After);
        QFETCH(bool, needVolumeAfter);
        QFETCH(bool, needNseAfter);

        FormFixture f;
        QVERIFY(f.connectAndHoldTimer());
        f.setSource(TSource(source));
        f.state().setMuteState(mute);
        // Starts from false so that a true afterwards can come from nothing but the click.
        f.state().setNeedVolume(false);
        f.state().setNeedNSE(needNseBefore);
        f.state().setStatusText(0, "before");

        // Looks the button up by object name. A misspelled name gives null, and the check ends the
        // row before the pointer is used.
        auto* button = f.form->findChild<QAbstractButton*>(control);
        QVERIFY(button);
        // The button may sit in a group box or panel inside its tab page, so the loop climbs the
        // parents until it meets a widget that is a page. indexOf returns -1 for a widget that is
        // not one.
        QWidget* page = button->parentWidget();
        while (page && f.form->ui.PageControl1->indexOf(page) < 0) {
            page = page->parentWidget();
        }
        f.form->ui.PageControl1->setCurrentWidget(page);
        // A disabled button ignores mouse clicks. Enabling it here tests what the press does
        // whether or not the window would offer the button in this state.
        button->setEnabled(true);
        QTest::mouseClick(button, Qt::LeftButton);

        // An empty wire gives no size to wait for; those rows rely on the pause below alone.
        if (!wire.isEmpty()) {
            QVERIFY(f.peer->waitForReceivedSize(wire.size()));
        }
        // Gives surplus bytes time to arrive. Without the pause a button that sends one line too
        // many could pass, because the wait above ends as soon as the expected size is reached.
        QTest::qWait(50);
        QCOMPARE(f.peer->received(), wire);
        QCOMPARE(int(f.state().currentSource()), sourceAfter);
        QCOMPARE(f.state().muteState(), muteAfter);
        QCOMPARE(f.form->panelText(0), panel0After == Unchanged ? QString("before") : panel0After);
        QCOMPARE(f.state().needVolume(), needVolumeAfter);
        QCOMPARE(f.state().needNSE(), needNseAfter);
        // The press must leave polling allowed again and must not have raised a message box.
        QVERIFY(f.session().pollAllowed());
        QVERIFY(f.boxes.boxes.isEmpty());
    }

    // The first call sends MUON and sets the mute state to 0, and the second finds 0 and sends
    // nothing. The wait is for the 5 bytes of "MUON" and its carriage return; a second line would
    // show up during the pause.
    void muteTwiceSendsOnce() {
        FormFixture f;
        QVERIFY(f.connectAndHoldTimer());
        f.state().setMuteState(2);
        f.form->btnMuteClick();
        f.form->btnMuteClick();
        QVERIFY(f.peer->waitForReceivedSize(5));
        QTest::qWait(50);
        QCOMPARE(f.peer->received(), QByteArray("MUON\r"));
    }

    // Leading and trailing blanks and lower case must survive, so "  mv45 " goes out with its
    // blanks and a carriage return added. An empty box still sends the lone carriage return.
    void sendButtonSendsTheTextUnchanged_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("as typed") << "  mv45 " << QByteArray("  mv45 \r");
        QTest::newRow("design text") << "Enter Command Here" << QByteArray("Enter Command Here\r");
        QTest::newRow("empty") << "" << QByteArray("\r");
    }
    void sendButtonSendsTheTextUnchanged() {
        QFETCH(QString, text);
        QFETCH(QByteArray, wire);
        FormFixture f;
        QVERIFY(f.connectAndHoldTimer());
        f.form->ui.PageControl1->setCurrentWidget(f.form->ui.TabSheet3);
        // Leaves the box untouched if it already holds the row's text, so that a row can send the
        // text the form starts with instead of one set by the test.
        if (text != f.form->ui.edCmd->text()) {
            f.form->ui.edCmd->setText(text);
        }
        QTest::mouseClick(f.form->ui.Button2, Qt::LeftButton);
        QVERIFY(f.peer->waitForReceivedSize(wire.size()));
        QCOMPARE(f.peer->received(), wire);
    }

    // Pasting keeps only the first line of the clipboard: the rest never becomes a command.
    void pastedLinesBeyondTheFirstAreDropped_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("after");
        QTest::newRow("CR LF") << "" << 0 << "MVUP\r\nPWSTANDBY"
                               << "MVUP";
        QTest::newRow("LF") << "" << 0 << "MVUP\nPWSTANDBY\n"
                            << "MVUP";
        QTest::newRow("CR") << "" << 0 << "MVUP\rPWSTANDBY"
                            << "MVUP";
        // With the break in front the first line is empty, so nothing is inserted and Send puts a
        // lone carriage return on the wire.
        QTest::newRow("break first") << "" << 0 << "\nPWSTANDBY"
                                     << "";
        // The cursor stands after "MV", so the pasted "4" lands before the "5" and gives "MV45";
        // text on both sides of the cursor must stay.
        QTest::newRow("into the middle") << "MV5" << 2 << "4\nPWSTANDBY"
                                         << "MV45";
        QTest::newRow("one line") << "MV" << 2 << "45"
                                  << "MV45";
    }
    void pastedLinesBeyondTheFirstAreDropped() {
        QFETCH(QString, before);
        QFETCH(int, cursor);
        QFETCH(QString, clipboard);
        QFETCH(QString, after);
        FormFixture f;
        QVERIFY(f.connectAndHoldTimer());
        f.form->ui.PageControl1->setCurrentWidget(f.form->ui.TabSheet3);
        QLineEdit* edit = f.form->ui.edCmd;
        edit->setText(before);
        edit->setCursorPosition(cursor);
        QApplication::clipboard()->setText(clipboard);
        // Pastes with the keyboard shortcut rather than by calling a method, so whatever the box
        // does with a user's paste takes part in the test.
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit->text(), after);
        QTest::mouseClick(f.form->ui.Button2, Qt::LeftButton);
        // One byte more than the text, for the carriage return that ends the line.
        QVERIFY(f.peer->waitForReceivedSize(after.size() + 1));
        QTest::qWait(50);
        QCOMPARE(f.peer->received(), after.toLatin1() + '\r');

        // The receiver address box behaves the same.
        f.form->ui.PageControl1->setCurrentWidget(f.form->ui.TabSheet1);
        f.form->ui.edIPAddr->clear();
        QApplication::clipboard()->setText(QStringLiteral("127.0.0.1\n-c 1 other"));
        QTest::keyClick(f.form->ui.edIPAddr, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(f.form->ui.edIPAddr->text(), QStringLiteral("127.0.0.1"));
    }

    // Whatever reaches the sending routine, one call puts one line on the wire, and the log
    // shows exactly the bytes that went.
    void oneCommandIsOneLine_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<QString>("logged");
        QTest::newRow("CR inside") << "PWON\rPWSTANDBY" << QByteArray("PWON\r") << ">>> PWON";
        QTest::newRow("LF inside") << "MVUP\nPWSTANDBY" << QByteArray("MVUP\r") << ">>> MVUP";
        QTest::newRow("CR LF at the end") << "MUON\r\n" << QByteArray("MUON\r") << ">>> MUON";
        // The euro sign has no Latin-1 byte and becomes one "?", in the log too. The row after it
        // shows that a character Latin-1 does have goes out as its single byte, E9.
        QTest::newRow("outside Latin-1")
            << QString("NSA\u20AC1") << QByteArray("NSA?1\r") << ">>> NSA?1";
        QTest::newRow("Latin-1") << QString("NS\u00E9") << QByteArray("NS\xE9\r")
                                 << QString(">>> NS\u00E9");
    }
    // Calls SendCommand directly. Typed or pasted text would lose its line breaks in the edit box
    // first, and the cut inside the sending routine would go untested.
    void oneCommandIsOneLine() {
        QFETCH(QString, text);
        QFETCH(QByteArray, wire);
        QFETCH(QString, logged);
        FormFixture f;
        QVERIFY(f.connectAndHoldTimer());
        f.session().SendCommand(text);
        QVERIFY(f.peer->waitForReceivedSize(wire.size()));
        QTest::qWait(50);
        QCOMPARE(f.peer->received(), wire);
        QCOMPARE(f.logLines(), QStringList{logged});
    }

    void f2TogglesMuteOnlyWithoutModifiers_data() {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("F2") << int(Qt::NoModifier) << QByteArray("MUON\r");
        QTest::newRow("Ctrl+F2") << int(Qt::ControlModifier) << QByteArray();
        QTest::newRow("Shift+F2") << int(Qt::ShiftModifier) << QByteArray();
        QTest::newRow("Alt+F2") << int(Qt::AltModifier) << QByteArray();
    }
    // Starts at mute state 2, so a plain F2 must send MUON. With a modifier held the same key must
    // send nothing, yet it must still reach the edit box in either case.
    void f2TogglesMuteOnlyWithoutModifiers() {
        QFETCH(int, modifiers);
        QFETCH(QByteArray, wire);
        FormFixture f;
        QVERIFY(f.connectAndHoldTimer());
        f.state().setMuteState(2);
        f.form->ui.PageControl1->setCurrentWidget(f.form->ui.TabSheet3);
        // A widget has the keyboard focus only while its window is active, so the window is
        // activated and waited for before the edit box is focused.
        f.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.form));
        f.form->ui.edCmd->setFocus();
        QTRY_VERIFY(f.form->ui.edCmd->hasFocus());

        // The key is not consumed: the focused control still gets it.
        struct KeyCounter : QObject {
            int f2 = 0;
            // Returns false so that the filter counts the key press without swallowing it.
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::KeyPress &&
                    static_cast<QKeyEvent*>(event)->key() == Qt::Key_F2) {
                    ++f2;
                }
                return false;
            }
        } counter;
        f.form->ui.edCmd->installEventFilter(&counter);

        QTest::keyClick(f.form->ui.edCmd, Qt::Key_F2, Qt::KeyboardModifiers(modifiers));
        // Three of the rows expect no bytes and so have no size to wait for; this waits for the
        // commands themselves instead.
        QVERIFY(f.commandsDone());
        QTest::qWait(50);
        QCOMPARE(f.peer->received(), wire);
        QCOMPARE(counter.f2, 1);
    }

    // Before any connection every line fails. The user is told once, by the box of the first
    // line; the button's other lines are not sent later on (and the log says so), while what the
    // button does to the window still happens.
    void aButtonStopsAtItsFirstFailedLine_data() {
        // Lists what remains after the failed first line. For FM, SITUNER fails and TMANFM
        // remains; for Previous, NS9C fails and the other three lines are logged together, joined
        // by commas.
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("dropped");
        QTest::newRow("FM tuner") << "btnFM"
                                  << "TMANFM";
        QTest::newRow("volume up") << "btnVolUp"
                                   << "MVUP";
        QTest::newRow("previous") << "btnPrev"
                                  << "NS9E, NS9E, NS9A";
    }
    // No connection is made here, so the first send fails with EBADF. The source is set to USB
    // because Previous has further lines to drop only for a network source; for a disc it sends a
    // single line.
    void aButtonStopsAtItsFirstFailedLine() {
        QFETCH(QString, control);
        QFETCH(QString, dropped);
        FormFixture f;
        f.state().setStatusText(0, "x");
        f.setSource(srcUSB);
        f.form->findChild<QAbstractButton*>(control)->click();
        QVERIFY(f.commandsDone());
        // Comparing the whole list proves that there was exactly one box, however many lines the
        // button had.
        QCOMPARE(f.boxes.texts(), QStringList{QStringLiteral("Send socket error = %1").arg(EBADF)});
        QCOMPARE(f.logLines(), QStringList{"Not sent after the failed command: " + dropped});
        // The window's side of the press does not depend on the send: FM still resets the source
        // and panel 0, and volume up still asks for the volume.
        if (control == "btnFM") {
            QCOMPARE(f.state().currentSource(), srcUndefined);
            QCOMPARE(f.form->panelText(0), QString());
        }
        if (control == "btnVolUp") {
            QVERIFY(f.state().needVolume());
        }
    }
};

// The class is defined in this .cpp file, so its moc output is included at the end, where the
// class definition is already known.
QTEST_MAIN(TestCommandButtons)
#include "tst_commandbuttons.moc"
