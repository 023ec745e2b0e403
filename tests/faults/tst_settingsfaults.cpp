// Settings files that are unreadable, huge or binary, and folders that cannot be written.
#include "formfixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>

namespace {
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}
}  // namespace

class TestSettingsFaults : public QObject {
    Q_OBJECT
private slots:
    void unreadableFileGivesDefaultsAndOneBoxAtClose() {
        FormFixture f(false);
        // A folder where the file should be: it can be neither read nor replaced.
        QVERIFY(QDir(f.folder.path()).mkdir("merido.ini"));
        f.form->show();
        QCOMPARE(f.form->ui.edIPAddr->text(), QStringLiteral("192.168.3.4"));
        QCOMPARE(S::StationCount(*f.form), 0);
        f.form->close();
        QCOMPARE(f.boxes.texts(),
                 QStringList{"Cannot save settings to : " + f.folder.filePath("merido.ini")});
        QCOMPARE(f.boxes.boxes.first().icon, QMessageBox::Critical);
        QVERIFY(!f.form->isVisible());
    }

    void hugeFileStillLoads() {
        FormFixture f(false);
        QByteArray content = "[Junk]\n";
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
        f.form->ProgramFilePath = f.folder.filePath("missing-folder/merido");
        f.form->show();
        f.form->close();
        QCOMPARE(f.boxes.texts(), QStringList{"Cannot save settings to : " +
                                              f.folder.filePath("missing-folder/merido.ini")});
        QVERIFY(!f.form->isVisible());
        QVERIFY(!QFile::exists(f.folder.filePath("missing-folder")));
    }

    void readOnlyProgramFolderUsesTheUserFolder() {
        if (QFileInfo(QStringLiteral("/proc/self")).isWritable()) {
            QSKIP("needs a folder that even this user cannot write");
        }
        FormFixture f(false);
        f.form->ProgramFilePath = QStringLiteral("/proc/self/merido");
        f.form->show();
        f.form->ui.edIPAddr->setText("127.0.0.7");
        f.form->close();
        QVERIFY(f.boxes.boxes.isEmpty());
        QFile saved(f.folder.filePath("config/merido.ini"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(saved.readAll().startsWith("[Device]\nIP_Address=127.0.0.7\n"));

        // The next start reads it from there.
        FormFixture next(false);
        next.form->ProgramFilePath = QStringLiteral("/proc/self/merido");
        next.form->UserConfigFolder = f.folder.filePath("config");
        next.form->show();
        QCOMPARE(next.form->ui.edIPAddr->text(), QStringLiteral("127.0.0.7"));
    }
};

QTEST_MAIN(TestSettingsFaults)
#include "tst_settingsfaults.moc"
