// Settings files that are unreadable, huge or binary, and folders that cannot be written.
#include "formfixture.h"
#include "inistore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>

namespace {
// A failed QVERIFY returns from this helper alone: the test is marked as failed, yet the caller
// runs on. The file is closed, and its buffer written out, when `file` goes out of scope, so the
// content is in place before a form is shown.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}
}  // namespace

// The tests build the fixture with `false`, prepare a settings file, an obstacle or a path, and
// then call show() themselves, because showing the form loads the settings and closing it saves
// them. Message boxes are collected in `boxes`, so an empty list means that the run ended without
// a complaint.
class TestSettingsFaults : public QObject {
    Q_OBJECT
private slots:
    void unreadableFileGivesDefaultsAndOneBoxAtClose() {
        FormFixture f(false);
        // A folder where the file should be: it can be neither read nor replaced.
        QVERIFY(QDir(f.folder.path()).mkdir("merido.ini"));
        f.form->show();
        QCOMPARE(f.form->ui.edIPAddr->text(), QStringLiteral("192.168.3.4"));
        QCOMPARE(f.form->stationCount(), 0);
        f.form->close();
        // Comparing the whole list also proves the count: the failed load at start added no box of
        // its own.
        QCOMPARE(f.boxes.texts(),
                 QStringList{"Cannot save settings to : " + f.folder.filePath("merido.ini")});
        QCOMPARE(f.boxes.boxes.first().icon, QMessageBox::Critical);
        QVERIFY(!f.form->isVisible());
    }

    // A file that is there but cannot be read is never written over, whether the read fails at
    // start or only at close; the failure shows the settings error box once.
    void failedReadNeverLeadsToAnOverwrite_data() {
        QTest::addColumn<int>("failingRead");  // 1: the read at start, 2: the read at close
        QTest::newRow("read at start fails") << 1;
        QTest::newRow("read at close fails") << 2;
    }
    void failedReadNeverLeadsToAnOverwrite() {
        QFETCH(int, failingRead);
        FormFixture f(false);
        const QString path = f.folder.filePath("merido.ini");
        // A file written afresh from the form's own fields would lose the comment line and the
        // [Mine] section, so the byte comparison at the end would notice it.
        const QByteArray content =
            "; kept by hand\n[Device]\nIP_Address=127.0.0.9\n\n[Stations]\nCount=1\n"
            "Band_1=AM\nFrequency_1=531\nName_1=Talk\n\n[Mine]\nKey=value\n";
        writeFile(path, content);
        int reads = 0;
        // Counts the reads and fails the one whose number equals failingRead, though the file
        // itself is fine; the other reads go to the disk. The lambda refers to this function's
        // locals, so it has to be taken out again before they go.
        IniStore::setFileReader([&](const QString& file, QByteArray& bytes) {
            if (++reads == failingRead) {
                return IniStore::FileRead::Failed;
            }
            QFile real(file);
            if (!real.open(QIODevice::ReadOnly)) {
                return IniStore::FileRead::Failed;
            }
            bytes = real.readAll();
            return IniStore::FileRead::Read;
        });
        f.form->show();
        // With 1 the file's address was never seen and the default stands; with 2 the read at
        // start worked and gives 127.0.0.9.
        QCOMPARE(f.form->ui.edIPAddr->text(),
                 failingRead == 1 ? QStringLiteral("192.168.3.4") : QStringLiteral("127.0.0.9"));
        // The edit gives the close something new to save, so an untouched file cannot be explained
        // by unchanged settings.
        f.form->ui.edIPAddr->setText(QStringLiteral("127.0.0.10"));
        f.form->close();
        IniStore::setFileReader({});
        QCOMPARE(f.boxes.texts(), QStringList{"Cannot save settings to : " + path});
        QCOMPARE(f.boxes.boxes.first().icon, QMessageBox::Critical);
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), content);
        // The pattern also catches a temporary or backup copy left beside the file under a name
        // that starts with merido.
        QCOMPARE(QDir(f.folder.path()).entryList({"merido*"}), QStringList{"merido.ini"});
    }

    // A count far beyond any real list loads the bound, quickly; what lies beyond it stays in
    // the file as it was.
    void presetCountIsBounded_data() {
        QTest::addColumn<QByteArray>("count");
        QTest::newRow("largest integer") << QByteArray("2147483647");
        QTest::newRow("one past the bound") << QByteArray("10001");
    }
    void presetCountIsBounded() {
        QFETCH(QByteArray, count);
        FormFixture f(false);
        QByteArray content = "[Stations]\nCount=" + count + "\n";
        // Writes 10001 presets, one more than the form keeps, so Band_10001 and its companions
        // have to survive the save in both rows.
        for (int n = 1; n <= 10001; ++n) {
            const QByteArray number = QByteArray::number(n);
            content += "Band_" + number + "=AM\nFrequency_" + number + "=" + number + "\nName_" +
                       number + "=S" + number + "\n";
        }
        content += "Band_20000=DAB\n";
        writeFile(f.folder.filePath("merido.ini"), content);
        QElapsedTimer clock;
        clock.start();
        f.form->show();
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(f.form->stationCount(), TForm1::MaxStationCount);
        // The extra row is the heading, so preset 1 sits in row 1 and preset 10000 in row 10000.
        QCOMPARE(f.form->gridRowCount(), TForm1::MaxStationCount + 1);
        QCOMPARE(f.form->gridCell(2, 1), QStringLiteral("S1"));
        QCOMPARE(f.form->gridCell(1, 10000), QStringLiteral("10000"));
        f.form->close();
        QVERIFY(f.boxes.boxes.isEmpty());
        QFile saved(f.folder.filePath("merido.ini"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QByteArray expected = content;
        // The count drops to what was loaded, and the sections the file lacked follow at its end
        // with their defaults. All else is compared byte for byte, preset 10001 and Band_20000
        // included.
        expected.replace("Count=" + count, "Count=10000");
        expected +=
            "\n[Device]\nIP_Address=192.168.3.4\n\n[Options]\nNo_Update_Check=0\n"
            "Auto_Connect=0\n";
        QCOMPARE(saved.readAll(), expected);
    }

    void hugeFileStillLoads() {
        FormFixture f(false);
        QByteArray content = "[Junk]\n";
        // The lines run from 26 bytes (Key0) to 31 (Key199999), about 6 MB together. [Device]
        // comes last, so the address is found only after getting past them.
        for (int i = 0; i < 200000; ++i) {
            content += "Key" + QByteArray::number(i) + "=" + QByteArray(20, 'v') + "\n";
        }
        content += "\n[Device]\nIP_Address=127.0.0.5\n";
        writeFile(f.folder.filePath("merido.ini"), content);
        QElapsedTimer clock;
        clock.start();
        f.form->show();
        QCOMPARE(f.form->ui.edIPAddr->text(), QStringLiteral("127.0.0.5"));
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        f.form->close();
        QVERIFY(f.boxes.boxes.isEmpty());
        QFile saved(f.folder.filePath("merido.ini"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(saved.readAll().startsWith("[Junk]\nKey0=vvvvvvvvvvvvvvvvvvvv\n"));
    }

    void binaryFileGivesDefaults() {
        FormFixture f(false);
        QByteArray noise(64 * 1024, '\0');
        // The fixed seed makes the same noise on each run, so a failure can be repeated.
        QRandomGenerator generator(42);
        for (char& byte : noise) {
            byte = char(generator.bounded(256));
        }
        writeFile(f.folder.filePath("merido.ini"), noise);
        f.form->show();
        QCOMPARE(f.form->ui.edIPAddr->text(), QStringLiteral("192.168.3.4"));
        QVERIFY(!f.form->ui.cbAutoConnect->isChecked());
        f.form->close();
        QVERIFY(f.boxes.boxes.isEmpty());
    }

    void unwritableFolderStillCloses() {
        FormFixture f(false);
        f.form->programFilePath = f.folder.filePath("missing-folder/merido");
        f.form->show();
        f.form->close();
        QCOMPARE(f.boxes.texts(), QStringList{"Cannot save settings to : " +
                                              f.folder.filePath("missing-folder/merido.ini")});
        QVERIFY(!f.form->isVisible());
        // Saving does not create a missing program folder.
        QVERIFY(!QFile::exists(f.folder.filePath("missing-folder")));
    }

    void readOnlyProgramFolderUsesTheUserFolder() {
        // The test needs a folder that refuses new files. Root counts as able to write here, and
        // then the fallback to the user folder would not be put to use.
        if (QFileInfo(QStringLiteral("/proc/self")).isWritable()) {
            QSKIP("needs a folder that even this user cannot write");
        }
        FormFixture f(false);
        f.form->programFilePath = QStringLiteral("/proc/self/merido");
        f.form->show();
        f.form->ui.edIPAddr->setText("127.0.0.7");
        f.form->close();
        QVERIFY(f.boxes.boxes.isEmpty());
        QFile saved(f.folder.filePath("config/merido.ini"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(saved.readAll().startsWith("[Device]\nIP_Address=127.0.0.7\n"));

        // The next start reads it from there.
        FormFixture next(false);
        // The second form meets the same unwritable program folder, and its user folder is set to
        // the one the first form saved into.
        next.form->programFilePath = QStringLiteral("/proc/self/merido");
        next.form->userConfigFolder = f.folder.filePath("config");
        next.form->show();
        QCOMPARE(next.form->ui.edIPAddr->text(), QStringLiteral("127.0.0.7"));
    }
};

QTEST_MAIN(TestSettingsFaults)
#include "tst_settingsfaults.moc"
