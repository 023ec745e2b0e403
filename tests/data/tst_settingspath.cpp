#include <QTest>

#include "settingspath.h"

class TestSettingsPath : public QObject {
    Q_OBJECT

private slots:
    void iniFileNameFor_data();
    void iniFileNameFor();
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
    QTest::newRow("only the last extension") << "/x/merido.tar.gz"
                                             << "/x/merido.tar.ini";
    QTest::newRow("trailing dot") << "/x/merido."
                                  << "/x/merido.ini";
    QTest::newRow("leading dot is no extension") << "/x/.hidden"
                                                 << "/x/.hidden.ini";
    QTest::newRow("leading dot and extension") << "/x/.hidden.exe"
                                               << "/x/.hidden.ini";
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
    QCOMPARE(::iniFileNameFor(program), expected);
}

QTEST_GUILESS_MAIN(TestSettingsPath)
#include "tst_settingspath.moc"
