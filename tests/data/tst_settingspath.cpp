/*
 * Checks how the path of the settings file is derived from the path of the program. iniFileNameFor
 * works on the text alone and swaps the extension for .ini, while settingsFileFor also looks at
 * the program's folder and turns to a configuration folder when that one exists but cannot be
 * written. Folder cases use a temporary directory that is deleted at the end of each test. Only
 * the returned paths are compared; no settings are written.
 */
#include <QTest>

#include "settingspath.h"

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

class TestSettingsPath : public QObject {
    Q_OBJECT

private slots:
    void iniFileNameFor_data();
    void iniFileNameFor();
    void settingsFileFollowsWritableFolder();
    void lockedFolderByItsModes();
};

void TestSettingsPath::iniFileNameFor_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no extension") << "/usr/bin/merido"
                                  << "/usr/bin/merido.ini";
    QTest::newRow("extension replaced") << "/x/merido.exe"
                                        << "/x/merido.ini";
    QTest::newRow("dot in folder name") << "/opt/my.app/merido"
                                        << "/opt/my.app/merido.ini";
    QTest::newRow("dots in folder and name") << "/opt/my.app/merido.bin"
                                             << "/opt/my.app/merido.ini";
    // Only the text after the last dot is replaced, so .tar stays.
    QTest::newRow("only the last extension") << "/x/merido.tar.gz"
                                             << "/x/merido.tar.ini";
    QTest::newRow("trailing dot") << "/x/merido."
                                  << "/x/merido.ini";
    // A dot that starts the file name belongs to the name, so .ini is appended instead of
    // replacing "hidden".
    QTest::newRow("leading dot is no extension") << "/x/.hidden"
                                                 << "/x/.hidden.ini";
    QTest::newRow("leading dot and extension") << "/x/.hidden.exe"
                                               << "/x/.hidden.ini";
    // The last dot of the path stands before the last slash. Searching the whole path for it would
    // cut off the program name and give "/x.ini".
    QTest::newRow("folder ending in dot") << "/x./merido"
                                          << "/x./merido.ini";
    QTest::newRow("Windows drive") << "C:/Program Files/Merido 1.0/merido.exe"
                                   << "C:/Program Files/Merido 1.0/merido.ini";
    QTest::newRow("relative, no folder") << "merido.exe"
                                         << "merido.ini";
    QTest::newRow("relative, no folder, no extension") << "merido"
                                                       << "merido.ini";
    QTest::newRow("blank and non-ASCII kept")
        << QStringLiteral("/home/j\u00F6rg/my apps/m\u00E9rido")
        << QStringLiteral("/home/j\u00F6rg/my apps/m\u00E9rido.ini");
}

void TestSettingsPath::iniFileNameFor() {
    QFETCH(QString, program);
    QFETCH(QString, expected);
    // The leading :: is needed because the test slot of the same name hides the free function
    // inside this class.
    QCOMPARE(::iniFileNameFor(program), expected);
}

QTEST_GUILESS_MAIN(TestSettingsPath)
#include "tst_settingspath.moc"

void TestSettingsPath::settingsFileFollowsWritableFolder() {
    QTemporaryDir folder;
    // This folder is never created, since it only has to appear in the returned path.
    const QString config = folder.filePath("config/MERIDO");
    // A writable folder: the file sits beside the program (a portable install).
    QCOMPARE(settingsFileFor(folder.filePath("merido"), config), folder.filePath("merido.ini"));
    // A folder that is gone: still beside the program, where saving then reports its failure.
    QCOMPARE(settingsFileFor(folder.filePath("gone/merido"), config),
             folder.filePath("gone/merido.ini"));
    // A folder that exists but cannot be written, not even by root.
    if (!QFileInfo(QStringLiteral("/proc/self")).isWritable()) {
        QCOMPARE(settingsFileFor(QStringLiteral("/proc/self/merido"), config),
                 config + QStringLiteral("/merido.ini"));
    }
    // A folder that exists but that this user may not write, as the file system answers it.
    const QString locked = folder.filePath("locked");
    // The folder must exist here, because a missing one leads to the path beside the program, as
    // checked above.
    QVERIFY(QDir(folder.path()).mkdir("locked"));
    // A static can be used in the lambda without a capture, which keeps the lambda convertible to
    // a plain function pointer.
    static QString lockedFolder;
    lockedFolder = locked;
    QCOMPARE(settingsFileFor(locked + "/merido", config,
                             [](const QString& f) { return f != lockedFolder; }),
             config + QStringLiteral("/merido.ini"));
    // The same folder with the opposite answer gives the opposite choice, so the function passed
    // in decides and not the real permissions.
    QCOMPARE(settingsFileFor(locked + "/merido", config, [](const QString&) { return true; }),
             locked + QStringLiteral("/merido.ini"));
}

// Takes the write permission away for real and lets settingsFileFor find that out by its default
// check.
void TestSettingsPath::lockedFolderByItsModes() {
    if (::geteuid() == 0) {
        QSKIP(
            "root writes into a folder whatever its modes say; the choice itself is checked "
            "in settingsFileFollowsWritableFolder");
    }
    QTemporaryDir folder;
    const QString config = folder.filePath("config/MERIDO");
    const QString locked = folder.filePath("locked");
    QVERIFY(QDir(folder.path()).mkdir("locked"));
    // Without the write bit no file can be created in the folder, though it can still be listed
    // and entered.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    QCOMPARE(settingsFileFor(locked + "/merido", config), config + QStringLiteral("/merido.ini"));
    // Gives the write permission back before the temporary directory is removed at the end of the
    // scope.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
