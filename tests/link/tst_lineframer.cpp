/*
 * Checks how a LineFramer cuts a byte stream into lines ended by a carriage return, keeps an
 * unfinished line for the next read and drops one that grows too long. The tests pass their reads
 * through frame(), which turns the framer's two callbacks into one list to compare. The framer
 * holds the state between calls, so a second frame() on the same object continues in the middle of
 * a line.
 */
#include "lineframer.h"

#include <QTest>

// Feeds reads one after another; lines and drops are recorded in order ("!" marks a drop).
static QList<QByteArray> frame(LineFramer& framer, const QList<QByteArray>& reads) {
    // Both callbacks append to this one list, which is what shows a drop in its place between the
    // lines around it.
    QList<QByteArray> seen;
    for (const QByteArray& read : reads) {
        framer.feed(
            read.constData(), read.size(), [&](const QByteArray& line) { seen << line; },
            [&] { seen << "!"; });
    }
    return seen;
}

class TestLineFramer : public QObject {
    Q_OBJECT
private slots:
    void framing_data() {
        QTest::addColumn<QList<QByteArray>>("reads");
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<QByteArray>("pending");
        QTest::newRow("split across reads")
            << QList<QByteArray>{"MV50\rMUOFF\rSITU", "NER\r"}
            << QList<QByteArray>{"MV50", "MUOFF", "SITUNER"} << QByteArray();
        QTest::newRow("partial line kept")
            << QList<QByteArray>{"MV50\rSITU"} << QList<QByteArray>{"MV50"} << QByteArray("SITU");
        QTest::newRow("empty lines skipped")
            << QList<QByteArray>{"\r\rMV50\r\r"} << QList<QByteArray>{"MV50"} << QByteArray();
        QTest::newRow("line feed is content")
            << QList<QByteArray>{"MV50\r\nMUON\r"} << QList<QByteArray>{"MV50", "\nMUON"}
            << QByteArray();
        // The lengths are given because a plain literal would end at the NUL. The literal is split
        // after \0 because "\050" would be read as a single octal escape.
        QTest::newRow("NUL is content") << QList<QByteArray>{QByteArray("MV\0"
                                                                        "50\r",
                                                                        6)}
                                        << QList<QByteArray>{QByteArray("MV\0"
                                                                        "50",
                                                                        5)}
                                        << QByteArray();
        QTest::newRow("one byte a read") << QList<QByteArray>{"S", "I", "C", "D", "\r"}
                                         << QList<QByteArray>{"SICD"} << QByteArray();
    }
    void framing() {
        QFETCH(QList<QByteArray>, reads);
        QFETCH(QList<QByteArray>, lines);
        QFETCH(QByteArray, pending);
        LineFramer framer;
        QCOMPARE(frame(framer, reads), lines);
        QCOMPARE(framer.pending(), pending);
    }

    void longestLineIsKept() {
        LineFramer framer;
        // The carriage return is not counted here: MaxLineLength bytes of content plus the "\r"
        // still pass.
        const QByteArray longest(LineFramer::MaxLineLength, 'x');
        QCOMPARE(frame(framer, {longest + "\r"}), QList<QByteArray>{longest});
    }

    void overlongLineIsDroppedWhole() {
        LineFramer framer;
        const QByteArray tooLong(LineFramer::MaxLineLength + 1, 'x');
        // Spread over several reads, the way a flooding peer delivers it.
        const QList<QByteArray> seen =
            frame(framer, {"MV50\r" + tooLong.left(10000), tooLong.mid(10000), "tail\rMUON\r"});
        // One mark for the whole line, although it spans three reads; "tail" is its end and not a
        // line of its own.
        QCOMPARE(seen, (QList<QByteArray>{"MV50", "!", "MUON"}));
        QVERIFY(framer.pending().isEmpty());
    }

    void floodNeverGrowsPastTheBound() {
        LineFramer framer;
        const QByteArray chunk(16384, 'y');
        for (int i = 0; i < 64; ++i) {
            // An empty result also means no "!" yet: the drop is reported only once the line's
            // carriage return arrives.
            QVERIFY(frame(framer, {chunk}).isEmpty());
            QVERIFY(framer.pending().size() <= LineFramer::MaxLineLength);
        }
        QCOMPARE(frame(framer, {"\rSICD\r"}), (QList<QByteArray>{"!", "SICD"}));
    }
};

QTEST_APPLESS_MAIN(TestLineFramer)
#include "tst_lineframer.moc"
