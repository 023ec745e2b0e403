// Status lines from the receiver, through a read tick, into state and what the window shows.
#include "formfixture.h"

namespace {
// Feeds raw receiver lines through a read tick and checks what they leave in the state, the
// panels, the buttons and the log. Most tests are tables: Qt Test runs the _data slot first, then
// the test once for each row, and each run has a fresh FormFixture. A run sets a known starting
// point, hands the bytes to deliver() and compares. Panels are filled with "before" in advance, so
// a row can tell a panel that was left alone from one that was rewritten.
const QString Unchanged = QStringLiteral("(unchanged)");

// Turns a table cell into the text to compare: the marker Unchanged stands for the "before" that
// the test put into the panel, and other values stand for themselves. An empty cell would
// therefore mean a cleared panel, not an untouched one.
QString expected(const QString& value) {
    return value == Unchanged ? QString("before") : value;
}
}  // namespace

class TestStatusResponses : public QObject {
    Q_OBJECT
private slots:
    void sourceLines_data() {
        QTest::addColumn<int>("source");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("sourceAfter");
        QTest::addColumn<QString>("panel0");
        QTest::addColumn<bool>("transport");
        QTest::addColumn<bool>("bandStep");
        QTest::addColumn<bool>("needDisc");
        QTest::newRow("USB") << int(srcUndefined) << QByteArray("SIUSB") << int(srcUSB) << "USB"
                             << true << false << false;
        QTest::newRow("CD asks for the disc status") << int(srcUndefined) << QByteArray("SICD")
                                                     << int(srcCD) << "CD" << true << false << true;
        // Matching ignores case, while the log check at the end of the test still expects the line
        // as it was received.
        QTest::newRow("lower case") << int(srcUndefined) << QByteArray("sicd") << int(srcCD) << "CD"
                                    << true << false << true;
        QTest::newRow("media server") << int(srcUndefined) << QByteArray("SISERVER")
                                      << int(srcMServer) << "SERVER" << true << false << false;
        QTest::newRow("internet radio") << int(srcUndefined) << QByteArray("SIIRADIO")
                                        << int(srcIRadio) << "IRADIO" << true << false << false;
        // "SITUNER" does not name the band, so panel 0 waits for a TM line; the band step buttons
        // are enabled already.
        QTest::newRow("tuner leaves panel 0")
            << int(srcUndefined) << QByteArray("SITUNER") << int(srcTuner) << Unchanged << false
            << true << false;
        // The word after "SI" goes to panel 0 even though it maps to no source, so the source
        // stays undefined and the buttons stay off.
        QTest::newRow("unlisted word is shown")
            << int(srcUndefined) << QByteArray("SIDVD") << int(srcUndefined) << "DVD" << false
            << false << false;
        // The buttons stay as the line that made the source known left them.
        QTest::newRow("known source ignores SI") << int(srcCD) << QByteArray("SIUSB") << int(srcCD)
                                                 << Unchanged << true << false << true;
    }
    void sourceLines() {
        QFETCH(int, source);
        QFETCH(QByteArray, line);
        QFETCH(int, sourceAfter);
        QFETCH(QString, panel0);
        QFETCH(bool, transport);
        QFETCH(bool, bandStep);
        QFETCH(bool, needDisc);
        FormFixture f;
        QVERIFY(f.connectAndHoldTimer());
        f.setSource(TSource(source));
        // Set after the source, so that anything the source change wrote to the panel is replaced
        // and only the delivered line can alter it.
        f.state().setStatusText(0, "before");
        f.deliver(line + "\r");
        QCOMPARE(int(f.state().currentSource()), sourceAfter);
        QCOMPARE(f.form->panelText(0), expected(panel0));
        for (QPushButton* button : {f.form->ui.btnNext, f.form->ui.btnPrev, f.form->ui.btnPlay,
                                    f.form->ui.btnStop, f.form->ui.btnRand}) {
            QCOMPARE(button->isEnabled(), transport);
        }
        QCOMPARE(f.form->ui.btnTuneUp->isEnabled(), bandStep);
        QCOMPARE(f.form->ui.btnTuneDown->isEnabled(), bandStep);
        QCOMPARE(f.state().needBDStatus(), needDisc);
        // A read logs its byte count first, carriage return included: "SIUSB" gives "6" and then
        // "<<< SIUSB".
        QCOMPARE(f.logLines(), (QStringList{QString::number(line.size() + 1),
                                            "<<< " + QString::fromLatin1(line)}));
    }

    void tunerLines_data() {
        QTest::addColumn<int>("source");
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<int>("sourceAfter");
        QTest::addColumn<QString>("panel0");
        QTest::addColumn<QString>("panel1");
        QTest::newRow("band moves the source away from CD")
            << int(srcCD) << QByteArray("TMANFM\r") << int(srcFM) << "FM" << Unchanged;
        QTest::newRow("AM") << int(srcTuner) << QByteArray("TMANAM\r") << int(srcAM) << "AM"
                            << Unchanged;
        QTest::newRow("DAB") << int(srcTuner) << QByteArray("TMDA\r") << int(srcDAB) << "DAB"
                             << Unchanged;
        QTest::newRow("other TM line") << int(srcTuner) << QByteArray("TMANMANUAL\r")
                                       << int(srcTuner) << Unchanged << Unchanged;
        // While the source is only srcTuner the band is unknown, and a frequency is ignored.
        QTest::newRow("frequency ignored before the band")
            << int(srcTuner) << QByteArray("TFAN010570\r") << int(srcTuner) << Unchanged
            << Unchanged;
        // Both lines arrive in one read and are handled in order: "TMANFM" sets srcFM, which lets
        // the frequency after it count. The last two digits are decimals, so 010570 becomes
        // 105.70.
        QTest::newRow("frequency after the band")
            << int(srcTuner) << QByteArray("TMANFM\rTFAN010570\r") << int(srcFM) << "FM"
            << "105.70MHz";
        // The unit follows from the number, not from the band: with AM as the source, 050000 still
        // reads 500.00MHz, and one step more, 050001, reads 500.01kHz.
        QTest::newRow("MHz up to 050000")
            << int(srcAM) << QByteArray("TFAN050000\r") << int(srcAM) << Unchanged << "500.00MHz";
        QTest::newRow("kHz above")
            << int(srcAM) << QByteArray("TFAN050001\r") << int(srcAM) << Unchanged << "500.01kHz";
        QTest::newRow("letters change nothing")
            << int(srcFM) << QByteArray("TFANNAMEHEART\r") << int(srcFM) << Unchanged << Unchanged;
        // The text after "TFDA" is put in capitals, but its blanks at both ends are kept.
        QTest::newRow("DAB text untrimmed") << int(srcDAB) << QByteArray("TFDA bbc Radio 2 \r")
                                            << int(srcDAB) << Unchanged << " BBC RADIO 2 ";
    }
    void tunerLines() {
        QFETCH(int, source);
        QFETCH(QByteArray, lines);
        QFETCH(int, sourceAfter);
        QFETCH(QString, panel0);
        QFETCH(QString, panel1);
        FormFixture f;
        QVERIFY(f.connectAndHoldTimer());
        f.setSource(TSource(source));
        f.state().setStatusText(0, "before");
        f.state().setStatusText(1, "before");
        f.deliver(lines);
        QCOMPARE(int(f.state().currentSource()), sourceAfter);
        QCOMPARE(f.form->panelText(0), expected(panel0));
        QCOMPARE(f.form->panelText(1), expected(panel1));
    }

    void frequencyUsesTheLocaleSeparator() {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        FormFixture f;
        QVERIFY(f.connectAndHoldTimer());
        f.setSource(srcFM);
        f.deliver("TFAN008750\r");
        // Put back before the comparison, because a failing QCOMPARE returns from the test and
        // would leave the German locale to the tests after it. The panel text was already formed
        // during deliver().
        QLocale::setDefault(QLocale::c());
        QCOMPARE(f.form->panelText(1), QStringLiteral("87,50MHz"));
    }

    void discStatus_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("panel1");
        QTest::addColumn<QString>("panel2");
        QTest::addColumn<bool>("needDisc");
        // After "BDSTATUS " come 11 characters, 4 for the track, 3 more and 4 for the time, 22 in
        // all: "0012" becomes "TRACK 0012" and "0345" becomes "03:45".
        QTest::newRow("record of 22") << QByteArray("BDSTATUS ABCDEFGHIJK0012XYZ0345") << "03:45"
                                      << "TRACK 0012" << false;
        // One character short: no part of the record is used, and the disc status is still to be
        // asked for.
        QTest::newRow("record of 21")
            << QByteArray("BDSTATUS ABCDEFGHIJK0012XYZ034") << Unchanged << Unchanged << true;
        QTest::newRow("two records, the last wins")
            << QByteArray("BDSTATUS ABCDEFGHIJK0001XYZ0010BDSTATUS ABCDEFGHIJK0002XYZ0020")
            << "00:20"
            << "TRACK 0002" << false;
        QTest::newRow("without the blank it is no status line")
            << QByteArray("BDSTATUSABCDEFGHIJK0012XYZ0345") << Unchanged << Unchanged << true;
    }
    void discStatus() {
        QFETCH(QByteArray, line);
        QFETCH(QString, panel1);
        QFETCH(QString, panel2);
        QFETCH(bool, needDisc);
        FormFixture f;
        QVERIFY(f.connectAndHoldTimer());
        f.setSource(srcCD);  // the disc's status is asked for
        // Checked before the line is delivered, so that a false afterwards can only come from the
        // record.
        QVERIFY(f.state().needBDStatus());
        f.state().setStatusText(1, "before");
        f.state().setStatusText(2, "before");
        f.deliver(line + "\r");
        QCOMPARE(f.form->panelText(1), expected(panel1));
        QCOMPARE(f.form->panelText(2), expected(panel2));
        QCOMPARE(f.state().needBDStatus(), needDisc);
    }

    void volumeAndMute_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("volume");
        QTest::addColumn<bool>("needVolume");
        QTest::addColumn<int>("mute");
        QTest::newRow("MV50") << QByteArray("MV50") << 50 << false << 0;
        // Only the two digits after "MV" count for the bar: "505" shows 50, not 505.
        QTest::newRow("half step shows the two digits") << QByteArray("MV505") << 50 << false << 0;
        QTest::newRow("MV05") << QByteArray("MV05") << 5 << false << 0;
        // "MVMAX 98" has no digits right after "MV", so the bar keeps 33 and the volume is still
        // needed.
        QTest::newRow("letters") << QByteArray("MVMAX 98") << 33 << true << 0;
        // The literal is split because "\077" would be read as a single octal escape, and the
        // length 7 is given because QByteArray would otherwise stop at the NUL. The line is cut
        // there, leaving "MV42".
        QTest::newRow("NUL cut") << QByteArray(
                                        "MV42\0"
                                        "77",
                                        7)
                                 << 42 << false << 0;
        QTest::newRow("mute on") << QByteArray("MUON") << 33 << true << 1;
        QTest::newRow("mute off") << QByteArray("MUOFF") << 33 << true << 2;
        // Matching starts at the first byte and nothing is stripped from the front, so a leading
        // blank or line feed keeps the line from being recognised.
        QTest::newRow("leading blank matches nothing") << QByteArray(" MV50") << 33 << true << 0;
        QTest::newRow("line feed first matches nothing") << QByteArray("\nMUON") << 33 << true << 0;
    }
    void volumeAndMute() {
        QFETCH(QByteArray, line);
        QFETCH(int, volume);
        QFETCH(bool, needVolume);
        QFETCH(int, mute);
        FormFixture f;
        QVERIFY(f.connectAndHoldTimer());
        // None of the rows sends 33, so finding it afterwards means the bar was not touched.
        f.form->ui.pbVolume->setValue(33);
        f.state().setNeedVolume(true);
        f.state().setMuteState(0);
        f.deliver(line + "\r");
        QCOMPARE(f.form->ui.pbVolume->value(), volume);
        QCOMPARE(f.state().needVolume(), needVolume);
        QCOMPARE(f.state().muteState(), mute);
    }

    void linesAreLoggedAsReceivedUpToTheNul() {
        FormFixture f;
        QVERIFY(f.connectAndHoldTimer());
        // The literal is split after "\x01" because the F of "Folder" is a hex digit and would be
        // drawn into the escape. Two lines carry a NUL: "junk" after the first must vanish, and
        // "MUON" before the second must still count.
        const QByteArray burst = QByteArray("MV50") + '\0' +
                                 "junk\rsicd\rnse3\x01"
                                 "Folder \r" +
                                 "NSE\rNSE9x\rMUON" + '\0' + "\r";
        f.deliver(burst);
        // The count covers the whole read, 44 bytes, with the NULs and the dropped "junk"; only
        // the lines themselves are cut.
        QCOMPARE(f.logLines(), (QStringList{QString::number(burst.size()), "<<< MV50", "<<< sicd",
                                            "<<< nse3\x01"
                                            "Folder ",
                                            "<<< NSE", "<<< NSE9x", "<<< MUON"}));
        // The digit after "nse" picks the entry, here 3. The stored text keeps its prefix and case
        // but loses the trailing blank that the log still shows.
        QCOMPARE(f.state().nseLines()[3], QStringLiteral("nse3\x01"
                                                         "Folder"));
        QCOMPARE(f.state().muteState(), 1);
        QCOMPARE(f.state().currentSource(), srcCD);
    }
};

QTEST_MAIN(TestStatusResponses)
#include "tst_statusresponses.moc"
