// The start-up trace: silent unless asked for, one tab-separated line per mark when it is (phase,
// time since launch, wall time and CPU time of the phase), and times counted from the launch
// time the launcher hands over. The trace decides once per process
// whether it is on, so each case runs this program again as a child that makes two marks.
#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QTest>

#include <cstring>

#include "startuptrace.h"

namespace {

const char* const ChildArgument = "--make-two-marks";

struct TraceLine {
    QString phase;
    double atMs = 0;
    double tookMs = 0;
    double cpuMs = 0;
};

// Runs the child with MERIDO_STARTUP_TRACE set to value (unset when null); its stderr lines.
QList<QByteArray> childStderr(const char* value) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("MERIDO_STARTUP_TRACE"));
    if (value != nullptr) {
        env.insert(QStringLiteral("MERIDO_STARTUP_TRACE"), QString::fromLatin1(value));
    }
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(ChildArgument)});
    if (!child.waitForFinished(10000) || child.exitCode() != 0) {
        return {"child failed"};
    }
    QList<QByteArray> lines = child.readAllStandardError().split('\n');
    lines.removeAll(QByteArray());
    return lines;
}

bool parse(const QByteArray& line, TraceLine& out) {
    const QList<QByteArray> fields = line.split('\t');
    bool atOk = false;
    bool tookOk = false;
    bool cpuOk = false;
    if (fields.size() != 5 || fields[0] != "startup-trace") {
        return false;
    }
    out.phase = QString::fromUtf8(fields[1]);
    out.atMs = fields[2].toDouble(&atOk);
    out.tookMs = fields[3].toDouble(&tookOk);
    out.cpuMs = fields[4].toDouble(&cpuOk);
    return atOk && tookOk && cpuOk && out.cpuMs >= 0;
}

}  // namespace

class TestStartupTrace : public QObject {
    Q_OBJECT
private slots:
    void silentWithoutTheVariable() {
        QCOMPARE(childStderr(nullptr), QList<QByteArray>());
        QCOMPARE(childStderr(""), QList<QByteArray>());
    }

    void oneLinePerMarkCountedFromTheFirst() {
        const QList<QByteArray> lines = childStderr("1");
        QCOMPARE(lines.size(), 2);
        TraceLine first;
        TraceLine second;
        QVERIFY2(parse(lines[0], first), lines[0].constData());
        QVERIFY2(parse(lines[1], second), lines[1].constData());
        QCOMPARE(first.phase, QStringLiteral("first mark"));
        QCOMPARE(second.phase, QStringLiteral("second mark, after 20 ms"));
        QVERIFY(first.atMs >= 0 && first.atMs < 5);
        QVERIFY(second.tookMs >= 19.5);
        // The third column is CPU time: the child sleeps through the 20 ms.
        QVERIFY2(second.cpuMs < 10, lines[1].constData());
        QVERIFY(qAbs(second.atMs - (first.atMs + second.tookMs)) < 0.15);
    }

    void countedFromTheLaunchTimeHandedOver() {
        // A launch two seconds ago, as `date +%s%N` would have printed it then.
        const QByteArray launched =
            QByteArray::number((QDateTime::currentMSecsSinceEpoch() - 2000) * 1000000);
        const QList<QByteArray> lines = childStderr(launched.constData());
        QCOMPARE(lines.size(), 2);
        TraceLine first;
        QVERIFY2(parse(lines[0], first), lines[0].constData());
        QVERIFY2(first.atMs >= 2000 && first.atMs < 12000, lines[0].constData());
        QCOMPARE(first.tookMs, first.atMs);
    }
};

int main(int argc, char* argv[]) {
    if (argc == 2 && std::strcmp(argv[1], ChildArgument) == 0) {
        merido::startupMark("first mark");
        QTest::qSleep(20);
        merido::startupMark("second mark, after 20 ms");
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestStartupTrace test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startuptrace.moc"
