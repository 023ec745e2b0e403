// The settings file as the running program reads it at the first show and writes it at close.
#include "startupfixture.h"

#include <QDir>
#include <QSignalSpy>

namespace {

// Checks the settings file in both directions by running the program's own windows inside the
// test. A test builds a StartupFixture, usually puts a settings file into its temporary folder,
// and calls start(), during which the program loads the file. It then looks at the widgets, the
// scripted receiver and the ping log, changes something through the user interface where needed,
// and calls close(), which is when the program saves. The saved bytes are read back and in most
// tests compared whole, so section order, blank lines, spelling of names and leftover keys all
// count as results. The two constants below are complete expected files for a first run.
const QByteArray ExampleFileOnePreset =
    "[Device]\n"
    "IP_Address=192.168.3.4\n"
    "\n"
    "[Stations]\n"
    "Count=1\n"
    "Band_1=FM\n"
    "Frequency_1=96.3\n"
    "Name_1=Heart\n"
    "\n"
    "[Options]\n"
    "No_Update_Check=0\n"
    "Auto_Connect=0\n";

// The file saved when no preset was added. Count=0 is still written, but no Band_, Frequency_ or
// Name_ key.
const QByteArray ExampleFileNoPreset =
    "[Device]\n"
    "IP_Address=192.168.3.4\n"
    "\n"
    "[Stations]\n"
    "Count=0\n"
    "\n"
    "[Options]\n"
    "No_Update_Check=0\n"
    "Auto_Connect=0\n";

// Text for the station dialog. The frequency is a string because a DAB preset carries a service
// name there, such as "BBC R4".
struct Preset {
    QString band, frequency, name;
};

// The presets shown in the grid: every row up to the last non-empty one.
QStringList presetRows(TForm1& form) {
    // Rows are read from 1, so row 0 is left out. gridCell() takes the column first, and the three
    // cells are joined as "FM|96.3|Heart".
    QStringList rows;
    for (int row = 1; row < form.gridRowCount(); ++row) {
        rows << form.gridCell(0, row) + u'|' + form.gridCell(1, row) + u'|' + form.gridCell(2, row);
    }
    // An empty row reads "||". Only trailing ones are dropped: an empty row between two presets
    // stays in the result and makes a comparison fail. The result does not depend on
    // stationCount(), which is why tests check both.
    while (!rows.isEmpty() && rows.last() == QLatin1String("||")) {
        rows.removeLast();
    }
    return rows;
}

// Adds a preset the way the user does: "+" on the "Radio Stations" page, the station dialog
// filled in by keyboard, OK.
void addPresetThroughDialog(StartupFixture& f, const Preset& preset) {
    TStationForm& dialog = *f.stationForm;
    // The timer lives on this function's stack and its handler uses the locals by reference. This
    // works because the click at the end returns only after the dialog has been dealt with; if the
    // dialog ever became non-blocking, the timer would be gone before it could fill anything in.
    QTimer fillIn;
    fillIn.setInterval(10);
    QObject::connect(&fillIn, &QTimer::timeout, [&] {
        // The first ticks may come before the dialog is up; they do nothing and the timer keeps
        // polling.
        if (!dialog.isVisible()) {
            return;
        }
        // Stopped before any input is sent, so that no later tick can fill in the dialog a second
        // time while events are still being handled.
        fillIn.stop();
        // A band other than "AM" or "DAB" selects FM, a misspelt one included.
        QRadioButton* band = preset.band == QLatin1String("AM")    ? dialog.ui.rbAM
                             : preset.band == QLatin1String("DAB") ? dialog.ui.rbDAB
                                                                   : dialog.ui.rbFM;
        QTest::mouseClick(band, Qt::LeftButton);
        // Typed keys are added to what the field already holds, so both fields are emptied first.
        dialog.ui.edName->clear();
        QTest::keyClicks(dialog.ui.edName, preset.name);
        dialog.ui.edFrequency->clear();
        QTest::keyClicks(dialog.ui.edFrequency, preset.frequency);
        QTest::mouseClick(dialog.ui.BitBtn1, Qt::LeftButton);
    });
    // Started before the click on "+", because nothing after that click runs until the dialog has
    // closed.
    fillIn.start();
    f.form->ui.PageControl1->setCurrentWidget(f.form->ui.TabSheet4);
    QTest::mouseClick(f.form->ui.sbAddStation, Qt::LeftButton);
}

}  // namespace

// Each test has its own StartupFixture, and so a fresh folder, receiver and program. Two orders
// matter: the settings file and programFilePath must be in place before start(), because loading
// happens at the first show, and close() must come before the file is read back, because that is
// what saves it.
class TestSettingsFile : public QObject {
    Q_OBJECT
private slots:
    void firstRunWritesTheExampleFile_data() {
        QTest::addColumn<bool>("addHeart");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("one FM preset added") << true << ExampleFileOnePreset;
        QTest::newRow("nothing changed") << false << ExampleFileNoPreset;
    }

    void firstRunWritesTheExampleFile() {
        QFETCH(bool, addHeart);
        QFETCH(QByteArray, expected);
        StartupFixture f;
        // Makes sure the values checked below are the program's defaults and do not come from a
        // file.
        QVERIFY(!QFile::exists(f.iniPath()));
        QVERIFY(f.start());

        QCOMPARE(f.form->settingsFile(), f.iniPath());
        QCOMPARE(f.form->ui.edIPAddr->text(), QStringLiteral("192.168.3.4"));
        QCOMPARE(f.form->stationCount(), 0);
        QCOMPARE(presetRows(*f.form), QStringList());
        QVERIFY(!f.checkUpdateForm->ui.cbNoCheck->isChecked());
        QVERIFY(!f.form->ui.cbAutoConnect->isChecked());
        // The update check is on by default, so its window comes up once even without a settings
        // file.
        QCOMPARE(f.updateWatch->timesShown, 1);
        QVERIFY2(!QFile::exists(f.iniPath()), "loading must not create the file");

        if (addHeart) {
            addPresetThroughDialog(f, {"FM", "96.3", "Heart"});
            QCOMPARE(f.form->stationCount(), 1);
            QCOMPARE(presetRows(*f.form), QStringList{"FM|96.3|Heart"});
        }
        f.form->close();
        // Compares the whole file, which fixes the order Device, Stations, Options for a file the
        // program creates itself.
        QCOMPARE(f.readIni(), expected);
        QCOMPARE(f.boxes.texts(), QStringList());
        QCOMPARE(f.peer.connectionCount(), 0);
    }

    // Only the extension of the file name may be replaced. Cutting "release.1.0/merido" at the
    // last dot of the whole path would give "release.1.ini", and cutting "merido.bin.exe" at its
    // first dot would give "merido.ini" instead of "merido.bin.ini".
    void settingsFileBesideTheProgram_data() {
        QTest::addColumn<QString>("programFile");
        QTest::addColumn<QString>("settingsFile");
        QTest::newRow("dotted folder") << "release.1.0/merido"
                                       << "release.1.0/merido.ini";
        QTest::newRow("dotted folder, extension") << "v1.0/merido.exe"
                                                  << "v1.0/merido.ini";
        QTest::newRow("two dots in the name") << "app.d/merido.bin.exe"
                                              << "app.d/merido.bin.ini";
    }

    void settingsFileBesideTheProgram() {
        QFETCH(QString, programFile);
        QFETCH(QString, settingsFile);
        StartupFixture f;
        const QString programPath = f.folder.filePath(programFile);
        const QString settingsPath = f.folder.filePath(settingsFile);
        // Only the folder is created. The program file itself does not exist, so the folder
        // listing at the end has to show the settings file alone.
        QVERIFY(QDir().mkpath(QFileInfo(programPath).path()));
        QFile settings(settingsPath);
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[Device]\nIP_Address=127.0.0.7\n[Options]\nNo_Update_Check=1\n");
        settings.close();

        // Replaces the path the fixture has set. It has to happen before start(), which looks for
        // the settings file.
        f.form->programFilePath = programPath;
        QVERIFY(f.start());
        QCOMPARE(f.form->settingsFile(), settingsPath);
        QCOMPARE(f.form->ui.edIPAddr->text(), QStringLiteral("127.0.0.7"));

        f.form->ui.edIPAddr->setText(QStringLiteral("127.0.0.8"));
        f.form->close();
        QVERIFY(settings.open(QIODevice::ReadOnly));
        // Only the beginning is compared, since saving may add keys and sections the file did not
        // have.
        QVERIFY(settings.readAll().startsWith("[Device]\nIP_Address=127.0.0.8\n"));
        // The save leaves no second settings file and no temporary file beside the first.
        QCOMPARE(QDir(QFileInfo(programPath).path()).entryList(QDir::Files),
                 QStringList{QFileInfo(settingsPath).fileName()});
        QCOMPARE(f.boxes.texts(), QStringList());
    }

    void valuesLoaded_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("presets");
        QTest::addColumn<bool>("noCheck");
        QTest::addColumn<bool>("autoConnect");

        // Section and key names match whatever their case, Port included: without it the automatic
        // connection would not reach the scripted receiver.
        QTest::newRow("lower-case names")
            << QByteArray(
                   "[device]\nip_address=127.0.0.1\nport=%PORT%\n"
                   "[stations]\ncount=1\nband_1=AM\nfrequency_1=531\nname_1=Talk\n"
                   "[options]\nno_update_check=1\nauto_connect=1\n")
            << "127.0.0.1" << QStringList{"AM|531|Talk"} << true << true;
        // Quotes are part of the value, unlike in files read by QSettings, which strips double
        // quotes. The band is not checked against the known ones either: 'FM' is shown with its
        // quotes.
        QTest::newRow("quotes kept")
            << QByteArray(
                   "[Device]\nIP_Address=\"127.0.0.3\"\n[Stations]\nCount=1\n"
                   "Band_1='FM'\nFrequency_1=\"96.3\"\nName_1=\"Heart FM\"\n")
            << "\"127.0.0.3\"" << QStringList{"'FM'|\"96.3\"|\"Heart FM\""} << false << false;
        // A line is split at its first "=", and only the outer blanks go: " Name_2 = A = B " gives
        // the key Name_2 and the value "A = B".
        QTest::newRow("= inside a name")
            << QByteArray(
                   "[Stations]\nCount=2\nBand_1=FM\nFrequency_1=88.1\nName_1=Rock=Roll\n"
                   "Band_2=FM\nFrequency_2=88.2\n Name_2 = A = B \n")
            << "192.168.3.4" << QStringList{"FM|88.1|Rock=Roll", "FM|88.2|A = B"} << false << false;
        QTest::newRow("blanks around a value are lost")
            << QByteArray(
                   "[Stations]\nCount=1\nBand_1=  DAB\t\nFrequency_1=\tBBC  \n"
                   "Name_1=   Heart   \n")
            << "192.168.3.4" << QStringList{"DAB|BBC|Heart"} << false << false;
        // Text that is not a number leaves an option off, whereas the next row shows that 10 turns
        // it on just as 1 does.
        QTest::newRow("yes is not ticked")
            << QByteArray("[Options]\nNo_Update_Check=yes\nAuto_Connect=yes\n") << "192.168.3.4"
            << QStringList() << false << false;
        QTest::newRow("10 is ticked") << QByteArray(
                                             "[Device]\nIP_Address=127.0.0.1\nPort=%PORT%\n"
                                             "[Options]\nNo_Update_Check=10\nAuto_Connect=10\n")
                                      << "127.0.0.1" << QStringList() << true << true;
        QTest::newRow("empty option keeps the default")
            << QByteArray("[Options]\nNo_Update_Check=\nAuto_Connect=\n") << "192.168.3.4"
            << QStringList() << false << false;
        // Count decides how many presets there are. Numbers 2 and 3 have no keys, so they are
        // filled with the default preset, FM 96.3 Heart.
        QTest::newRow("Count above the stored presets")
            << QByteArray("[Stations]\nCount=3\nBand_1=AM\nFrequency_1=1008\nName_1=One\n")
            << "192.168.3.4" << QStringList{"AM|1008|One", "FM|96.3|Heart", "FM|96.3|Heart"}
            << false << false;
        // Defaults apply key by key: preset 6 has only a name, so it becomes "FM|96.3|Six". The
        // grid has to grow to hold all six rows.
        QTest::newRow("Count above the grid's rows")
            << QByteArray("[Stations]\nCount=6\nName_6=Six\n") << "192.168.3.4"
            << QStringList{"FM|96.3|Heart", "FM|96.3|Heart", "FM|96.3|Heart",
                           "FM|96.3|Heart", "FM|96.3|Heart", "FM|96.3|Six"}
            << false << false;
        // Without a usable Count no preset is loaded, even though the keys of preset 1 are there.
        // The next two rows check the same for text and for a missing Count.
        QTest::newRow("Count negative")
            << QByteArray("[Stations]\nCount=-2\nBand_1=AM\nFrequency_1=1008\nName_1=One\n")
            << "192.168.3.4" << QStringList() << false << false;
        QTest::newRow("Count not a number")
            << QByteArray("[Stations]\nCount=two\nBand_1=AM\nFrequency_1=1008\nName_1=One\n")
            << "192.168.3.4" << QStringList() << false << false;
        QTest::newRow("Count missing")
            << QByteArray("[Stations]\nBand_1=AM\nFrequency_1=1008\nName_1=One\n") << "192.168.3.4"
            << QStringList() << false << false;
        QTest::newRow("first of repeated names")
            << QByteArray(
                   "IP_Address=127.0.0.9\n[Device]\nIP_Address=127.0.0.4\n"
                   "ip_address=127.0.0.5\n[DEVICE]\nIP_Address=127.0.0.6\n")
            << "127.0.0.4" << QStringList() << false << false;
        QTest::newRow("CRLF and comments")
            << QByteArray(
                   "; hand-edited\r\n[Device]\r\n; receiver\r\nIP_Address=127.0.0.4\r\n"
                   "\r\n[Options]\r\nNo_Update_Check=1\r\n")
            << "127.0.0.4" << QStringList() << true << false;
    }

    void valuesLoaded() {
        QFETCH(QByteArray, ini);
        QFETCH(QString, address);
        QFETCH(QStringList, presets);
        QFETCH(bool, noCheck);
        QFETCH(bool, autoConnect);
        StartupFixture f;
        f.writeIni(ini);
        QVERIFY(f.start());

        QCOMPARE(f.form->ui.edIPAddr->text(), address);
        // The size of the expected list doubles as the expected count, so a preset loaded but not
        // shown, or shown but not counted, fails here or on the next line.
        QCOMPARE(f.form->stationCount(), presets.size());
        QCOMPARE(presetRows(*f.form), presets);
        QCOMPARE(f.checkUpdateForm->ui.cbNoCheck->isChecked(), noCheck);
        QCOMPARE(f.form->ui.cbAutoConnect->isChecked(), autoConnect);
        // The options do what they say in the same run.
        QCOMPARE(f.updateWatch->timesShown, noCheck ? 0 : 1);
        // The connection is made in the background. Waiting for the first command to arrive means
        // the connection is there before it is counted.
        if (autoConnect) {
            QVERIFY(f.peer.waitForReceivedContaining("PWON\r"));
        }
        QCOMPARE(f.peer.connectionCount(), autoConnect ? 1 : 0);
        QCOMPARE(f.boxes.texts(), QStringList());
    }

    // Saving edits the existing file in place: comments, the unknown section and both Colour lines
    // stay where they were. What changes is the two edited values, the blanks around "=" ("Colour
    // = blue" becomes "Colour=blue"), and the missing [Stations] section, which is added at the
    // end.
    void saveKeepsWhatTheProgramDoesNotUse() {
        StartupFixture f;
        f.writeIni(
            "; MERIDO settings, edited by hand\n"
            "[Device]\n"
            "; the living-room receiver\n"
            "IP_Address=127.0.0.1\n"
            "Port=%PORT%\n"
            "\n"
            "[Extra]\n"
            "Colour = blue\n"
            "; keep me\n"
            "Colour=green\n"
            "\n"
            "[Options]\n"
            "Update_Probe_Host=127.0.0.2\n"
            "Release_Info_URL=%URL%\n"
            "Ping_Program=" +
            QFile::encodeName(pingProgram()) +
            "\n"
            "No_Update_Check=1\n"
            "Auto_Connect=0\n");
        QVERIFY(f.start());
        f.form->ui.edIPAddr->setText(QStringLiteral("127.0.0.12"));
        f.form->ui.cbAutoConnect->setChecked(true);
        f.form->close();
        QCOMPARE(f.boxes.texts(), QStringList());
        // The expected text goes through the same placeholder replacement as writeIni() used, so
        // port and address agree on both sides.
        QCOMPARE(f.readIni(), f.withLocalAddresses("; MERIDO settings, edited by hand\n"
                                                   "[Device]\n"
                                                   "; the living-room receiver\n"
                                                   "IP_Address=127.0.0.12\n"
                                                   "Port=%PORT%\n"
                                                   "\n"
                                                   "[Extra]\n"
                                                   "Colour=blue\n"
                                                   "; keep me\n"
                                                   "Colour=green\n"
                                                   "\n"
                                                   "[Options]\n"
                                                   "Update_Probe_Host=127.0.0.2\n"
                                                   "Release_Info_URL=%URL%\n"
                                                   "Ping_Program=" +
                                                   QFile::encodeName(pingProgram()) +
                                                   "\n"
                                                   "No_Update_Check=1\n"
                                                   "Auto_Connect=1\n"
                                                   "\n"
                                                   "[Stations]\n"
                                                   "Count=0\n"));
    }

    // Keys already in the file keep their lower-case spelling and the sections their order, while
    // the new preset's keys get the program's own spelling. They go after the last key of
    // [stations], before the blank line, and count=1 becomes count=2 without a second Count key.
    void lowerCaseNamesRewrittenInPlace() {
        StartupFixture f;
        f.writeIni(
            "[stations]\ncount=1\nband_1=AM\nfrequency_1=531\nname_1=Talk\n\n"
            "[options]\nno_update_check=1\nauto_connect=0\n\n[device]\nip_address=127.0.0.1\n");
        QVERIFY(f.start());
        addPresetThroughDialog(f, {"DAB", "BBC R4", "Four"});
        f.form->close();
        QCOMPARE(f.readIni(), QByteArray("[stations]\ncount=2\nband_1=AM\nfrequency_1=531\n"
                                         "name_1=Talk\nBand_2=DAB\nFrequency_2=BBC R4\n"
                                         "Name_2=Four\n\n"
                                         "[options]\nno_update_check=1\nauto_connect=0\n\n"
                                         "[device]\nip_address=127.0.0.1\n"));
    }

    // A settings file from someone else must not make Connect run a program of theirs.
    void settingsFileNamesNoProgramToRun() {
        // The foreign script is a working executable that would create the marker file, so a
        // missing marker means it was not started, not that it could not run.
        StartupFixture f;
        const QString marker = f.folder.filePath(QStringLiteral("ran"));
        const QString foreign = f.folder.filePath(QStringLiteral("foreign-program"));
        QFile script(foreign);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\ntouch '" + QFile::encodeName(marker) + "'\nexit 0\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        f.writeIni(
            "[Device]\nIP_Address=127.0.0.1\nPort=%PORT%\n\n[Options]\nNo_Update_Check=1\n"
            "Auto_Connect=1\nPing_Program=" +
            QFile::encodeName(foreign) + "\n");
        QVERIFY(f.start());
        QVERIFY(f.peer.waitForReceivedContaining("PWON\r"));
        QCOMPARE(f.pingLog(), QStringList{"-c 1 -W 2 127.0.0.1"});
        QVERIFY(!QFile::exists(marker));
        f.form->close();
        // The key has no effect, but saving keeps it like any other line the program does not use.
        QVERIFY(f.readIni().contains("Ping_Program=" + QFile::encodeName(foreign) + "\n"));
    }

    // Port, Update_Probe_Host and Release_Info_URL take effect when the file has them, but saving
    // neither changes nor repeats them. A second release server tells the two sources apart: the
    // request must reach the one named in the file, not the fixture's.
    void readOnlyKeysAreReadNeverWritten() {
        StartupFixture f;
        LocalHttpServer otherServer;
        QVERIFY(otherServer.start());
        otherServer.setReply(LocalHttpServer::page200("[MERIDO]\nVersion=1.0\nDate=x\n"));
        f.writeIni(
            "[Device]\nIP_Address=127.0.0.1\nPort=%PORT%\n\n[Options]\n"
            "Update_Probe_Host=127.0.0.3\nRelease_Info_URL=" +
            otherServer.url().toEncoded() + "\nAuto_Connect=1\n");
        // Read back from disk because writeIni() has replaced %PORT% by then.
        const QByteArray before = f.readIni();
        QVERIFY(f.start());

        // The update check probed and fetched where the file says, before the main window came.
        QCOMPARE(f.updateWatch->timesShown, 1);
        // The first probe belongs to the update check, and the one for connecting may follow it.
        // value(0) gives an empty string if no ping ran, so the test fails with a message instead
        // of stopping on an invalid index.
        QCOMPARE(f.pingLog().value(0), QStringLiteral("-c 1 -W 5 127.0.0.3"));
        QCOMPARE(otherServer.requestLines().size(), 1);
        QCOMPARE(f.releaseServer.requestLines().size(), 0);
        // The receiver was reached on the port the file says.
        QVERIFY(f.peer.waitForReceivedContaining("PWON\r"));
        QCOMPARE(f.session().port(), f.peer.port());

        f.form->close();
        const QByteArray after = f.readIni();
        // The old text survives as a prefix because [Options] is the last section: the missing
        // No_Update_Check key and the [Stations] section both land after it.
        QVERIFY2(after.startsWith(before), after.constData());
        QCOMPARE(after.count("Port="), 1);
        QCOMPARE(after.count("Update_Probe_Host="), 1);
        QCOMPARE(after.count("Release_Info_URL="), 1);
        // A key the file did not have is not introduced by saving.
        QVERIFY(!after.contains("Ping_Program"));
    }

    // Removing a preset renumbers those after it but deletes no keys.
    void removedPresetLeavesItsKeys() {
        StartupFixture f;
        f.writeIni(
            "[Device]\nIP_Address=127.0.0.1\n\n[Stations]\nCount=3\n"
            "Band_1=FM\nFrequency_1=88.8\nName_1=One\n"
            "Band_2=AM\nFrequency_2=531\nName_2=Two\n"
            "Band_3=DAB\nFrequency_3=Radio Three\nName_3=Three\n\n"
            "[Options]\nNo_Update_Check=1\nAuto_Connect=0\n");
        QVERIFY(f.start());
        QCOMPARE(presetRows(*f.form),
                 (QStringList{"FM|88.8|One", "AM|531|Two", "DAB|Radio Three|Three"}));

        f.form->ui.PageControl1->setCurrentWidget(f.form->ui.TabSheet4);
        f.form->ui.sgStations->setCurrentCell(0, 1);
        QTest::mouseClick(f.form->ui.sbRemoveStation, Qt::LeftButton);
        QCOMPARE(f.form->stationCount(), 2);
        f.form->close();
        // Two and Three have moved up to numbers 1 and 2. The old keys of number 3 are still
        // there, so Three appears twice in the file, but Count=2 puts the second copy out of use.
        QCOMPARE(f.readIni(), QByteArray("[Device]\nIP_Address=127.0.0.1\n\n[Stations]\nCount=2\n"
                                         "Band_1=AM\nFrequency_1=531\nName_1=Two\n"
                                         "Band_2=DAB\nFrequency_2=Radio Three\nName_2=Three\n"
                                         "Band_3=DAB\nFrequency_3=Radio Three\nName_3=Three\n\n"
                                         "[Options]\nNo_Update_Check=1\nAuto_Connect=0\n"));

        // A new run on the same folder shows that the leftover keys do not bring the third preset
        // back.
        f.restart();
        QVERIFY(f.start());
        QCOMPARE(f.form->stationCount(), 2);
        QCOMPARE(presetRows(*f.form), (QStringList{"AM|531|Two", "DAB|Radio Three|Three"}));
    }

    // Closing without any edit still completes the file. Preset 2 stays where it was, and the
    // missing presets 1 and 3 follow it with the default values they were loaded with, so the
    // numbers end up in the order 2, 1, 3. The missing [Device] section comes last, with the
    // default address.
    void missingPresetsAreWrittenWithDefaults() {
        StartupFixture f;
        f.writeIni(
            "[Stations]\nCount=3\nBand_2=AM\nFrequency_2=1008\nName_2=Two\n\n"
            "[Options]\nNo_Update_Check=1\n");
        QVERIFY(f.start());
        f.form->close();
        QCOMPARE(f.readIni(), QByteArray("[Stations]\nCount=3\nBand_2=AM\nFrequency_2=1008\n"
                                         "Name_2=Two\nBand_1=FM\nFrequency_1=96.3\nName_1=Heart\n"
                                         "Band_3=FM\nFrequency_3=96.3\nName_3=Heart\n\n"
                                         "[Options]\nNo_Update_Check=1\nAuto_Connect=0\n\n"
                                         "[Device]\nIP_Address=192.168.3.4\n"));
    }

    void unusableCountSavesNoPresets_data() {
        QTest::addColumn<QByteArray>("count");
        QTest::newRow("negative") << QByteArray("-1");
        // The leading digit of "2x" must not be taken as a count of 2.
        QTest::newRow("not a number") << QByteArray("2x");
    }

    void unusableCountSavesNoPresets() {
        QFETCH(QByteArray, count);
        StartupFixture f;
        f.writeIni("[Stations]\nCount=" + count + "\nBand_1=AM\n\n[Options]\nNo_Update_Check=1\n");
        QVERIFY(f.start());
        QCOMPARE(f.form->stationCount(), 0);
        f.form->close();
        // The unusable count is replaced by 0, while Band_1 stays in the file as an unused key.
        QCOMPARE(f.readIni(), QByteArray("[Stations]\nCount=0\nBand_1=AM\n\n"
                                         "[Options]\nNo_Update_Check=1\nAuto_Connect=0\n\n"
                                         "[Device]\nIP_Address=192.168.3.4\n"));
    }

    void unwritableFolderOneBoxAndClose_data() {
        QTest::addColumn<QString>("folderName");
        QTest::addColumn<bool>("folderIsAFile");
        QTest::newRow("folder missing") << "gone" << false;
        QTest::newRow("folder is a file") << "plain-file" << true;
    }

    // A failed save must be reported once and must not keep the window open. The program must not
    // create the missing folder or replace the file standing in its place.
    void unwritableFolderOneBoxAndClose() {
        QFETCH(QString, folderName);
        QFETCH(bool, folderIsAFile);
        StartupFixture f;
        const QString folder = f.folder.filePath(folderName);
        if (folderIsAFile) {
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a folder\n");
        }
        // Set before start(), so loading already meets the unusable path. It has to fall back on
        // the defaults without a message, since the only box expected is the one from saving.
        f.form->programFilePath = folder + QStringLiteral("/merido");
        QVERIFY(f.start());
        addPresetThroughDialog(f, {"FM", "96.3", "Heart"});
        // Set up before close() so that the signal is not missed. The fixture has cut its
        // connection to the application, so the test's event loops keep working afterwards.
        QSignalSpy closed(f.form, &TForm1::mainWindowClosed);

        f.form->close();
        QCOMPARE(f.boxes.texts(), QStringList{QStringLiteral("Cannot save settings to : ") +
                                              folder + "/merido.ini"});
        QCOMPARE(f.boxes.boxes.first().icon, QMessageBox::Critical);
        QCOMPARE(closed.size(), 1);
        QVERIFY(!f.form->isVisible());
        // Gives a second message box time to appear before the boxes are counted again.
        QTest::qWait(50);
        QCOMPARE(f.boxes.boxes.size(), 1);
        QCOMPARE(QFileInfo(folder).isFile(), folderIsAFile);
        // Lists the whole temporary folder, so a save that went elsewhere would show, for example
        // in the "config" folder the fixture names as the user's configuration folder. ping.log is
        // there because the update check runs by default.
        QCOMPARE(QDir(f.folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 folderIsAFile ? (QStringList{"ping-stand-in", "ping.log", folderName})
                               : (QStringList{"ping-stand-in", "ping.log"}));
    }
};

// QTEST_MAIN creates a QApplication here, which the fixture's windows need; the variant without a
// user interface would not do.
QTEST_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
