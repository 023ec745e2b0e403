// The receiver of 2020 on the control protocol: its named inputs, the inputs it switches to,
// and the network display commands it no longer knows; beside it the receiver of 2010, which
// stays as it was.

#include "inputprofile.h"
#include "simulatedreceiver.h"

#include <QSet>
#include <QTest>

// Feeds single command lines to a receiver object in memory and checks its replies and the state
// it is left in; no socket or process takes part. One test runs a table of lines against both
// models and also checks that a refused line changes no source. The other takes the two input
// lists of the 2020 model apart and holds them against each other, against the InputProfile names
// and against what can be selected. Both build their own receiver and choose the model through
// setState() before the first line is handled.
class Receiver2020Test : public QObject {
    Q_OBJECT

private slots:
    void repliesByModel_data();
    void repliesByModel();
    void inputListsAgreeWithWhatTheReceiverSelects();
};

// The understood column separates lines that are refused from those that are taken. A refused line
// has an empty reply column, since it must bring no lines at all.
void Receiver2020Test::repliesByModel_data() {
    QTest::addColumn<ReceiverModel>("model");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("understood");
    QTest::addColumn<QList<QByteArray>>("reply");  // its first lines; the rest is not compared
    using L = QList<QByteArray>;
    const auto current = ReceiverModel::Receiver2020;
    const auto old = ReceiverModel::Receiver2010;

    QTest::newRow("2020 names") << current << QByteArray("SSFUN ?") << true
                                << L{"SSFUNCD CD", "SSFUNBD Blu-ray"};
    // The third entry is the one marked as deleted; the list still names it with DEL instead of
    // leaving it out.
    QTest::newRow("2020 use") << current << QByteArray("SSSOD ?") << true
                              << L{"SSSODCD USE", "SSSODBD USE", "SSSODDVD DEL"};
    QTest::newRow("2020 network input") << current << QByteArray("SINET") << true << L{"SINET"};
    QTest::newRow("2020 Bluetooth") << current << QByteArray("SIBT") << true << L{"SIBT"};
    // A new name does not change the code on the wire: the input called "Sky Q" in the SSFUN list
    // is still selected and reported as SAT/CBL.
    QTest::newRow("2020 renamed input")
        << current << QByteArray("SISAT/CBL") << true << L{"SISAT/CBL"};
    QTest::newRow("2020 media player") << current << QByteArray("SIMPLAY") << true << L{"SIMPLAY"};
    QTest::newRow("2020 zone 2 source") << current << QByteArray("Z2BT") << true << L{"Z2BT"};
    // Codes that the 2020 model refuses; Z2IRADIO shows that this holds for the source of zone 2
    // as well.
    for (const char* gone : {"SIIRADIO", "SISERVER", "SIUSB", "Z2IRADIO", "SIFAVORITES"}) {
        QTest::addRow("2020 no %s", gone) << current << QByteArray(gone) << false << L{};
    }
    for (const char* display : {"NSE", "NSA", "NS9A", "NS90", "NS94", "NSH"}) {
        QTest::addRow("2020 ignores %s", display) << current << QByteArray(display) << false << L{};
    }
    QTest::newRow("2020 still has volume") << current << QByteArray("MV?") << true << L{"MV50"};

    QTest::newRow("2010 no names") << old << QByteArray("SSFUN ?") << false << L{};
    QTest::newRow("2010 no use") << old << QByteArray("SSSOD ?") << false << L{};
    QTest::newRow("2010 internet radio") << old << QByteArray("SIIRADIO") << true << L{"SIIRADIO"};
    // Only the model is set by the test, so this title also relies on Marantz being the default
    // make.
    QTest::newRow("2010 display") << old << QByteArray("NSE") << true << L{"NSE0Marantz SR6015"};
}

void Receiver2020Test::repliesByModel() {
    QFETCH(ReceiverModel, model);
    QFETCH(QByteArray, line);
    QFETCH(bool, understood);
    QFETCH(QList<QByteArray>, reply);
    SimulatedReceiver receiver;
    SimulatedState state;
    state.model = model;
    // The model is put into a fresh state, so everything else keeps its default and the rows do
    // not depend on each other.
    receiver.setState(state);
    const QByteArray sourceBefore = receiver.state().source;

    const ReceiverReply answer = receiver.handle(line);
    QCOMPARE(answer.understood, understood);
    // Cuts the answer to the length of the expected part, so a row need not spell out a whole
    // list. With an empty expectation this compares nothing, which is why refused lines are
    // checked for emptiness below.
    QCOMPARE(answer.lines.mid(0, reply.size()), reply);
    if (!understood) {
        QVERIFY(answer.lines.isEmpty());
        QCOMPARE(receiver.state().source, sourceBefore);
    } else if (line.startsWith("SI")) {
        // What follows "SI" is the source itself: after "SISAT/CBL" the state has to hold
        // "SAT/CBL", and asking with SI? has to bring the same line back.
        QCOMPARE(receiver.state().source, line.mid(2));
        QCOMPARE(receiver.handle("SI?").lines, QList<QByteArray>{line});
    }
}

// Both lists name the same inputs in the same order, each closed by its END line; one input is
// deleted, at least one renamed, the network inputs of old are gone, and every listed input can
// be selected.
void Receiver2020Test::inputListsAgreeWithWhatTheReceiverSelects() {
    SimulatedReceiver receiver;
    SimulatedState state;
    state.model = ReceiverModel::Receiver2020;
    receiver.setState(state);
    const QList<QByteArray> names = receiver.handle("SSFUN ?").lines;
    const QList<QByteArray> uses = receiver.handle("SSSOD ?").lines;
    QCOMPARE(names.last(), QByteArray("SSFUN END"));
    QCOMPARE(uses.last(), QByteArray("SSSOD END"));
    // Equal sizes are also what allows the loop below to use one index for both lists.
    QCOMPARE(names.size(), uses.size());
    QVERIFY(names.contains("SSFUNSAT/CBL Sky Q"));
    QVERIFY(names.contains("SSFUNNET HEOS Music"));

    int deleted = 0;
    int renamed = 0;
    QSet<QByteArray> codes;
    // Stops one short of the size, which leaves out the END line at the close of both lists.
    for (qsizetype i = 0; i + 1 < names.size(); ++i) {
        // 5 is the length of "SSFUN" and of "SSSOD", so the same cut serves both lists.
        const QByteArray named = names[i].mid(5);  // "SAT/CBL Sky Q"
        // The first space ends the code, and all after it is the name, spaces included: "SAT/CBL
        // Sky Q" gives "SAT/CBL" and "Sky Q".
        const QByteArray code = named.left(named.indexOf(' '));
        const QByteArray name = named.mid(code.size() + 1);
        QVERIFY2(!code.isEmpty() && !name.isEmpty(), names[i].constData());
        QVERIFY2(!codes.contains(code), code.constData());
        codes.insert(code);
        const QByteArray use = uses[i].mid(5);
        // Comparing with the code found at the same index checks the order of the two lists along
        // with the mark.
        QVERIFY2(use == code + " USE" || use == code + " DEL", uses[i].constData());
        deleted += use.endsWith(" DEL") ? 1 : 0;
        // An input counts as renamed when its name differs from its code: "CD CD" does not count,
        // "BD Blu-ray" does.
        renamed += name != code ? 1 : 0;
        // Ties the receiver's names to those in InputProfile; a name changed in only one of the
        // two places fails here.
        QCOMPARE(InputProfile::nameOf(code), name);
        // Runs for the deleted input as well: DEL in the list does not keep it from being
        // selected.
        QCOMPARE(receiver.handle("SI" + code).lines, QList<QByteArray>{"SI" + code});
    }
    QCOMPARE(deleted, 1);
    QVERIFY(renamed >= 2);
    for (const char* gone : {"IRADIO", "SERVER", "USB"}) {
        QVERIFY2(!codes.contains(gone), gone);
    }
    QVERIFY(codes.contains("BT"));
}

QTEST_GUILESS_MAIN(Receiver2020Test)
#include "tst_simreceiver2020.moc"
