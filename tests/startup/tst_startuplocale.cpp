// The start of the real program: fontconfig's configuration is never read while the toolkit
// sets the locale (setlocale() is not safe while another thread reads numbers), however long
// either takes. A preloaded library logs both calls and makes each slow.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Call {
    QByteArray name;
    qint64 begin;
    qint64 end;
    qint64 thread;
};

QList<Call> loggedCalls(const QString& path) {
    QList<Call> calls;
    QFile log(path);
    if (!log.open(QIODevice::ReadOnly)) {
        return calls;
    }
    for (const QByteArray& line : log.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 4) {
            calls.append({fields[0], fields[1].toLongLong(), fields[2].toLongLong(),
                          fields[3].toLongLong()});
        }
    }
    return calls;
}

}  // namespace

class TestStartupLocale : public QObject {
    Q_OBJECT

private slots:
    void fontConfigurationNeverOverlapsSetlocale() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString program = folder.filePath(QStringLiteral("merido"));
        QVERIFY(QFile::copy(QStringLiteral(MERIDO_PROGRAM), program));
        QFile ini(folder.filePath(QStringLiteral("merido.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Options]\nNo_Update_Check=1\nAuto_Connect=0\n");
        ini.close();
        const QString log = folder.filePath(QStringLiteral("calls.log"));

        QProcess merido;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(LOCALE_CALLS_LIBRARY));
        env.insert(QStringLiteral("MERIDO_CALL_LOG"), log);
        env.insert(QStringLiteral("MERIDO_STARTUP_TRACE"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // A locale that the environment names: the toolkit sets it as every program does.
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        // Under AddressSanitizer the preloaded library comes before the sanitizer's.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + ":verify_asan_link_order=0");
        merido.setProcessEnvironment(env);
        QByteArray trace;
        connect(&merido, &QProcess::readyReadStandardError,
                [&] { trace += merido.readAllStandardError(); });
        merido.start(program, {});
        QVERIFY(merido.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(trace.contains("main window show() returned"), 20000);
        merido.kill();
        merido.waitForFinished(5000);

        const QList<Call> calls = loggedCalls(log);
        QList<Call> fontCalls;
        QList<Call> localeCalls;
        for (const Call& call : calls) {
            (call.name == "FcInit" ? fontCalls : localeCalls).append(call);
        }
        // Both happened: the program loads the font configuration, the toolkit sets the locale.
        QVERIFY2(!fontCalls.isEmpty(), trace.constData());
        QVERIFY2(!localeCalls.isEmpty(), trace.constData());
        for (const Call& font : fontCalls) {
            for (const Call& locale : localeCalls) {
                const bool overlap = font.begin < locale.end && locale.begin < font.end;
                QVERIFY2(!overlap,
                         qPrintable(QStringLiteral("FcInit on thread %1 from %2 to %3 ns, "
                                                   "setlocale on thread %4 from %5 to %6")
                                        .arg(font.thread)
                                        .arg(font.begin)
                                        .arg(font.end)
                                        .arg(locale.thread)
                                        .arg(locale.begin)
                                        .arg(locale.end)));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestStartupLocale)
#include "tst_startuplocale.moc"
