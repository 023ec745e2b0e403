// Every input the fuzz targets ever failed on, and their seed corpora, through the same checks.
#include "discoverycheck.h"
#include "heoscheck.h"
#include "inputscheck.h"
#include "numberscheck.h"
#include "receiveharness.h"
#include "settingscheck.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <memory>

namespace {

// One row per file: first the findings kept for the target, then its seed corpus.
void addSavedInputs(const QString& target) {
    // The rows carry paths, not bytes; each test reads its file itself. A folder that does not
    // exist lists no files and so adds no rows.
    QTest::addColumn<QString>("path");
    for (const QString& root :
         {QStringLiteral(MERIDO_FUZZ_FINDINGS), QStringLiteral(MERIDO_FUZZ_CORPUS)}) {
        const QDir folder(root + u'/' + target);
        for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
            // The prefix tells the two sources apart in the test output and keeps the row names
            // distinct when a finding and a seed share a file name.
            const QString kind = root.endsWith(QLatin1String("corpus")) ? "seed" : "finding";
            QTest::newRow(qPrintable(kind + u' ' + name)) << folder.filePath(name);
        }
    }
}

// A file that cannot be opened looks the same as an empty one, which is a valid input. That is why
// the tests check that the path exists before they call this.
QByteArray readInput(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// Each fuzz target has a pair of slots: the _data slot lists its saved files, and the test slot
// runs one file through the target's check. A check returns an empty string when all is well and
// otherwise a description of the problem, which becomes the failure message.
class TestFuzzFindings : public QObject {
    Q_OBJECT

private slots:
    // One harness is built before the first test and serves all the receive rows; the other checks
    // are plain functions and need no such object.
    void initTestCase() { receive_ = std::make_unique<ReceiveHarness>(); }
    void cleanupTestCase() { receive_.reset(); }

    void numbers_data() { addSavedInputs(QStringLiteral("fuzz_numbers")); }
    void numbers() {
        QFETCH(QString, path);
        QVERIFY(QFile::exists(path));
        const QString problem = checkNumbersInput(readInput(path));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void settings_data() { addSavedInputs(QStringLiteral("fuzz_settings")); }
    void settings() {
        QFETCH(QString, path);
        QVERIFY(QFile::exists(path));
        const QString problem = checkSettingsInput(readInput(path));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void receive_data() { addSavedInputs(QStringLiteral("fuzz_receive")); }
    void receive() {
        QFETCH(QString, path);
        QVERIFY(QFile::exists(path));
        const QString problem = receive_->run(readInput(path));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void discovery_data() { addSavedInputs(QStringLiteral("fuzz_discovery")); }
    void discovery() {
        QFETCH(QString, path);
        QVERIFY(QFile::exists(path));
        const QString problem = checkDiscoveryInput(readInput(path));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void inputs_data() { addSavedInputs(QStringLiteral("fuzz_inputs")); }
    void inputs() {
        QFETCH(QString, path);
        QVERIFY(QFile::exists(path));
        const QString problem = checkInputsInput(readInput(path));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void heos_data() { addSavedInputs(QStringLiteral("fuzz_heos")); }
    void heos() {
        QFETCH(QString, path);
        QVERIFY(QFile::exists(path));
        const QString problem = checkHeosInput(readInput(path));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

private:
    std::unique_ptr<ReceiveHarness> receive_;
};

QTEST_MAIN(TestFuzzFindings)
#include "tst_fuzzfindings.moc"
