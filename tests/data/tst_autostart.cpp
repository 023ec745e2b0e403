// Start at login: the autostart entry written, rewritten and removed in a temporary
// $XDG_CONFIG_HOME.
#include "autostart.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace merido;

class AutostartTest : public QObject {
    Q_OBJECT

private:
    // One folder serves all tests of the class; between tests only the entry file is removed from
    // it.
    QTemporaryDir config_;

    QString entryPath() const {
        return config_.filePath(QStringLiteral("autostart/merido.desktop"));
    }
    QByteArray entryText() const {
        QFile file(entryPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    // Qt Test runs this before each test and each data row. Setting the variable again undoes the
    // unset in pathDefaultsToDotConfig; without it, later tests would write to the autostart
    // folder of the user running them.
    void init() {
        QVERIFY(config_.isValid());
        qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
        QFile::remove(entryPath());
    }

    void pathFollowsXdgConfigHome() { QCOMPARE(autostartFilePath(), entryPath()); }

    // Asks only for the path and writes nothing, because here it points into the real home folder.
    void pathDefaultsToDotConfig() {
        qunsetenv("XDG_CONFIG_HOME");
        QCOMPARE(autostartFilePath(),
                 QDir::homePath() + QStringLiteral("/.config/autostart/merido.desktop"));
    }

    void writtenWithProgramAndHidden_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QByteArray>("exec");
        QTest::newRow("plain") << "/opt/merido/merido"
                               << QByteArray("Exec=/opt/merido/merido --hidden\n");
        QTest::newRow("blank") << "/home/a b/merido"
                               << QByteArray("Exec=\"/home/a b/merido\" --hidden\n");
        // A percent sign starts a field code in an Exec line, so a literal one is doubled.
        QTest::newRow("percent") << "/x/100%/merido"
                                 << QByteArray("Exec=/x/100%%/merido --hidden\n");
        // Two layers of escaping add up: the quoted argument needs a backslash before the dollar
        // and the quote, and the string value needs each backslash doubled. In the file, $
        // therefore becomes \\$ and the quote gets two backslashes as well.
        QTest::newRow("dollar and quote")
            << "/x/$a\"b/merido" << QByteArray("Exec=\"/x/\\\\$a\\\\\"b/merido\" --hidden\n");
    }

    void writtenWithProgramAndHidden() {
        QFETCH(QString, program);
        QFETCH(QByteArray, exec);
        QVERIFY(!autostartEnabled());
        QVERIFY(enableAutostart(program));  // the folder does not exist yet
        QVERIFY(autostartEnabled());
        const QByteArray text = entryText();
        QVERIFY(text.startsWith("[Desktop Entry]\n"));
        QVERIFY(text.contains("\nType=Application\n"));
        // The line break in front and the one that ends exec make this a match of the whole line.
        QVERIFY2(text.contains("\n" + exec), text.constData());
        QCOMPARE(text.count("Exec="), 1);
        QVERIFY(autostartIsCurrent(program));
        // A path that merely begins with the entry's path must not pass as the same program.
        QVERIFY(!autostartIsCurrent(program + QStringLiteral("2")));
    }

    void staleEntryRewritten() {
        QVERIFY(QDir().mkpath(config_.filePath(QStringLiteral("autostart"))));
        QFile stale(entryPath());
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write(
            "[Desktop Entry]\nType=Application\nExec=/tmp/elsewhere/merido --hidden\n"
            "X-Extra=1\n");
        // Closing flushes the text to disk before the functions under test read it.
        stale.close();
        QVERIFY(autostartEnabled());
        QVERIFY(!autostartIsCurrent(QStringLiteral("/usr/bin/merido")));
        QVERIFY(enableAutostart(QStringLiteral("/usr/bin/merido")));
        // The file is replaced as a whole, not patched, so keys the program does not write itself
        // disappear.
        QCOMPARE(entryText(), autostartEntry(QStringLiteral("/usr/bin/merido")));
        QVERIFY(!entryText().contains("elsewhere"));
        QVERIFY(!entryText().contains("X-Extra"));
    }

    void removed() {
        QVERIFY(enableAutostart(QStringLiteral("/usr/bin/merido")));
        QVERIFY(QFile::exists(entryPath()));
        QVERIFY(disableAutostart());
        QVERIFY(!QFile::exists(entryPath()));
        QVERIFY(!autostartEnabled());
        QVERIFY(disableAutostart());  // nothing there: nothing to do
    }
};

QTEST_GUILESS_MAIN(AutostartTest)
#include "tst_autostart.moc"
