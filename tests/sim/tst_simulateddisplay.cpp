// The network display model on its own, with a clock the test moves.

#include "simulateddisplay.h"

#include <QTest>

namespace {

// Attribute byte of each list row, rows 1 to 8.
QByteArray attributes(const QList<QByteArray>& rows) {
    // Byte 4 is the one after "NSE" and the row digit: "NSE1", 0x01, "USB Track 01" yields 0x01.
    // Row 0 is the title, which has no such byte, so the loop starts at 1.
    QByteArray bytes;
    for (int row = 1; row <= 8; ++row) {
        bytes += rows[row].at(4);
    }
    return bytes;
}

}  // namespace

// Drives the display through its key methods and reads the outcome from rows(), the nine lines a
// client would get. Time passes only when a test adds to nowMs_, which the display reads through
// the function it was built with, so elapsed times can be compared exactly.
class SimulatedDisplayTest : public QObject {
    Q_OBJECT

private slots:
    void init();

    void rowsAreNumberedAndFramed();
    void topMenuTitleFollowsMake_data();
    void topMenuTitleFollowsMake();
    void cursorBitMarksExactlyOneRow_data();
    void cursorBitMarksExactlyOneRow();
    void everyListEntryIsReachableByPaging();
    void elapsedTimeRunsWhilePlaying_data();
    void elapsedTimeRunsWhilePlaying();
    void skipRestartsTimeAndKeepsPlayState();
    void endPlaybackLeavesNowPlaying();

private:
    // Declared before display_, because members are initialised in this order and the clock
    // function reads this one.
    qint64 nowMs_ = 0;
    SimulatedDisplay display_{[this] { return nowMs_; }};
};

// Qt Test calls this before each test function and again for each data row, so the cursor, list
// and playback of one row never reach the next.
void SimulatedDisplayTest::init() {
    // Starting well above zero shows up any elapsed time that is taken from the clock itself
    // instead of from the start of playback.
    nowMs_ = 1'000'000;
    display_ = SimulatedDisplay([this] { return nowMs_; });
}

void SimulatedDisplayTest::rowsAreNumberedAndFramed() {
    // A failed check returns from the lambda only: the test is marked as failed but goes on to the
    // next view.
    const auto check = [](const QList<QByteArray>& rows) {
        QCOMPARE(rows.size(), 9);
        for (int row = 0; row < 9; ++row) {
            QVERIFY(rows[row].startsWith("NSE" + QByteArray::number(row)));
            // A carriage return inside a row would split it in two for a client, as that character
            // ends a line.
            QVERIFY(!rows[row].contains('\r'));
            QVERIFY(!rows[row].contains('\0'));
        }
        for (int row = 1; row <= 8; ++row) {
            // 0x01 is an ordinary row; 0x09 is the same with bit 0x08 added, the mark of the
            // cursor.
            const char attribute = rows[row].at(4);
            QVERIFY(attribute == 0x01 || attribute == 0x09);
        }
    };
    check(display_.rows());
    display_.showList(NetworkList::MediaServer);
    check(display_.rows());
    display_.enter();
    check(display_.rows());
}

void SimulatedDisplayTest::topMenuTitleFollowsMake_data() {
    QTest::addColumn<ReceiverMake>("make");
    QTest::addColumn<QByteArray>("title");
    QTest::newRow("marantz") << ReceiverMake::Marantz << QByteArray("NSE0Marantz SR6015");
    QTest::newRow("denon") << ReceiverMake::Denon << QByteArray("NSE0Denon AVR-X2700H");
}

void SimulatedDisplayTest::topMenuTitleFollowsMake() {
    QFETCH(ReceiverMake, make);
    QFETCH(QByteArray, title);
    display_.setMake(make);
    QCOMPARE(display_.rows().at(0), title);
}

// A row gives the key presses and the attribute bytes they must lead to. The lines are for Media
// Server, the list long enough to have several pages.
void SimulatedDisplayTest::cursorBitMarksExactlyOneRow_data() {
    QTest::addColumn<int>("downs");
    QTest::addColumn<int>("pageDowns");
    QTest::addColumn<QByteArray>("expected");  // attribute bytes of rows 1 to 8
    // Favorites has three entries, Media Server twenty (pages of 8, 8 and 4).
    QTest::newRow("first row") << 0 << 0 << QByteArray("\x09\x01\x01\x01\x01\x01\x01\x01");
    QTest::newRow("third row") << 2 << 0 << QByteArray("\x01\x01\x09\x01\x01\x01\x01\x01");
    QTest::newRow("last row of page") << 7 << 0 << QByteArray("\x01\x01\x01\x01\x01\x01\x01\x09");
    // Eight steps down from entry 1 lead to entry 9, so the cursor leaves the page at its lower
    // edge and stands on row 1 of the next.
    QTest::newRow("first row of page 2")
        << 8 << 0 << QByteArray("\x09\x01\x01\x01\x01\x01\x01\x01");
    // Three steps put the cursor on row 4, and two page downs keep that row: 16 entries further
    // on, it is entry 20, the last.
    QTest::newRow("page 3 is short") << 3 << 2 << QByteArray("\x01\x01\x01\x09\x01\x01\x01\x01");
    // Nineteen steps already reach entry 20; the other eleven must neither wrap round nor run past
    // it.
    QTest::newRow("last entry") << 30 << 0 << QByteArray("\x01\x01\x01\x09\x01\x01\x01\x01");
}

void SimulatedDisplayTest::cursorBitMarksExactlyOneRow() {
    QFETCH(int, downs);
    QFETCH(int, pageDowns);
    QFETCH(QByteArray, expected);
    display_.showList(NetworkList::MediaServer);
    for (int i = 0; i < downs; ++i) {
        display_.cursorDown();
    }
    for (int i = 0; i < pageDowns; ++i) {
        display_.pageDown();
    }
    QCOMPARE(attributes(display_.rows()), expected);
}

void SimulatedDisplayTest::everyListEntryIsReachableByPaging() {
    for (NetworkList list : {NetworkList::InternetRadio, NetworkList::MediaServer, NetworkList::Usb,
                             NetworkList::Favorites}) {
        display_.showList(list);
        QList<QByteArray> seen;
        // Five pages are more than the longest of these lists, Media Server with three, needs.
        // Pages shown again add nothing, since texts already seen are skipped.
        for (int page = 0; page < 5; ++page) {
            const QList<QByteArray> rows = display_.rows();
            QCOMPARE(rows[0], "NSE0" + SimulatedDisplay::listTitle(list));
            for (int row = 1; row <= 8; ++row) {
                // A row of 5 bytes holds just "NSE", its digit and the attribute: an empty place
                // on a short page, not an entry.
                if (rows[row].size() > 5 && !seen.contains(rows[row].mid(5))) {
                    seen.append(rows[row].mid(5));
                }
            }
            display_.pageDown();
        }
        // Compares the order as well as the content, so pages that overlap wrongly or leave out an
        // entry are noticed.
        QCOMPARE(seen, SimulatedDisplay::listEntries(list));
    }
}

void SimulatedDisplayTest::elapsedTimeRunsWhilePlaying_data() {
    QTest::addColumn<qint64>("playedMs");
    QTest::addColumn<QByteArray>("row5");
    QTest::newRow("start") << qint64(0) << QByteArray("NSE5\x01 0:00   0%");
    QTest::newRow("below a second") << qint64(999) << QByteArray("NSE5\x01 0:00   0%");
    QTest::newRow("42 s") << qint64(42'000) << QByteArray("NSE5\x01 0:42  17%");
    QTest::newRow("minutes") << qint64(125'500) << QByteArray("NSE5\x01 2:05  52%");
    QTest::newRow("end of entry") << qint64(240'000) << QByteArray("NSE5\x01 4:00 100%");
    QTest::newRow("past the end") << qint64(900'000) << QByteArray("NSE5\x01 4:00 100%");
}

void SimulatedDisplayTest::elapsedTimeRunsWhilePlaying() {
    QFETCH(qint64, playedMs);
    QFETCH(QByteArray, row5);
    display_.showList(NetworkList::Usb);
    display_.enter();
    // The clock moves after enter(), which starts playback, so exactly playedMs lie between the
    // start and the read.
    nowMs_ += playedMs;
    const QList<QByteArray> rows = display_.rows();
    QCOMPARE(rows[0], QByteArray("NSE0Now Playing"));
    QCOMPARE(rows[1], QByteArray("NSE1\x01USB Track 01"));
    QCOMPARE(rows[4], QByteArray("NSE4\x01Playing"));
    QCOMPARE(rows[5], row5);

    // Stop sets the time back to zero and does not merely hold it, yet the view remains on Now
    // Playing.
    display_.stop();
    QCOMPARE(display_.rows()[5], QByteArray("NSE5\x01 0:00   0%"));
    QCOMPARE(display_.rows()[4], QByteArray("NSE4\x01Stopped"));
}

void SimulatedDisplayTest::skipRestartsTimeAndKeepsPlayState() {
    display_.showList(NetworkList::Usb);
    display_.enter();
    nowMs_ += 30'000;
    display_.next();
    QCOMPARE(display_.rows()[1], QByteArray("NSE1\x01USB Track 02"));
    QCOMPARE(display_.rows()[5], QByteArray("NSE5\x01 0:00   0%"));
    nowMs_ += 12'000;
    // 12 seconds of 240 are 5 percent. The 30 seconds played before the skip must not be counted,
    // or this would read 0:42.
    QCOMPARE(display_.rows()[5], QByteArray("NSE5\x01 0:12   5%"));

    display_.back();  // playback goes on behind the list, and skips still apply to it
    // Skipping to the third track also moves the list cursor to row 3, though the list and not the
    // playback is on view.
    display_.next();
    QCOMPARE(attributes(display_.rows()), QByteArray("\x01\x01\x09\x01\x01\x01\x01\x01"));
    // Playback is still running, so play only brings its view back, on the track the skip has
    // reached.
    display_.play();
    QCOMPARE(display_.rows()[1], QByteArray("NSE1\x01USB Track 03"));
    QCOMPARE(display_.rows()[4], QByteArray("NSE4\x01Playing"));

    // Twenty skips from track 03 would lead to 23; they stop at the last entry, 13, and do not
    // start over.
    for (int i = 0; i < 20; ++i) {
        display_.next();
    }
    QCOMPARE(display_.rows()[1], QByteArray("NSE1\x01USB Track 13"));
}

void SimulatedDisplayTest::endPlaybackLeavesNowPlaying() {
    display_.showList(NetworkList::InternetRadio);
    display_.cursorDown();
    display_.enter();
    // The literal is split because C is a hexadecimal digit: written in one piece, \x01C would be
    // read as a single escape. "USB" needs no split, as U is no such digit.
    QCOMPARE(display_.rows()[1], QByteArray("NSE1\x01"
                                            "Classic Hits"));
    // Unlike stop(), this leaves the Now Playing view and returns to the list the entry was chosen
    // from.
    display_.endPlayback();
    QCOMPARE(display_.rows()[0], QByteArray("NSE0Internet Radio"));
    display_.play();  // nothing is left to resume: play takes the cursor entry
    QCOMPARE(display_.rows()[1], QByteArray("NSE1\x01"
                                            "Classic Hits"));
    // The first step back leads from Now Playing to the list, the second from the list to the top
    // menu.
    display_.back();
    display_.back();
    display_.endPlayback();
    display_.play();  // on the top menu without an entry, play does nothing
    QCOMPARE(display_.rows()[0], QByteArray("NSE0Marantz SR6015"));
}

QTEST_GUILESS_MAIN(SimulatedDisplayTest)
#include "tst_simulateddisplay.moc"
