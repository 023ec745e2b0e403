// How long the window's event loop takes to answer, measured from outside: reads the media
// controls' PlaybackStatus property (org.freedesktop.DBus.Properties.Get on the session bus)
// every few milliseconds and times each answer. With --previous-every it also calls
// Player.Previous at that interval, so that commands are under way while it measures.
// Run by scripts/latency.sh; see docs/performance.md.
//
//   merido-bench-latency --phase NAME [--seconds 10] [--interval-ms 5] [--limit-ms 20]
//                        [--previous-every MS]
// Prints one line: "<phase> samples=N median_ms=.. p99_ms=.. max_ms=.. PASS|FAIL", and with
// --previous-every one "previous_at_ms=<wall clock>" line per call on stderr. Exit status 0 on
// PASS, 1 on FAIL, 2 when the service never became ready.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

const QString Service = QStringLiteral("org.mpris.MediaPlayer2.merido");
const QString Path = QStringLiteral("/org/mpris/MediaPlayer2");
const QString Player = QStringLiteral("org.mpris.MediaPlayer2.Player");
constexpr int CallTimeoutMs = 5000;

QDBusMessage propertyRead(const QString& property) {
    QDBusMessage message = QDBusMessage::createMethodCall(
        Service, Path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    message << Player << property;
    return message;
}

// The property's value, or an invalid QVariant when the call failed.
QVariant readProperty(QDBusConnection& bus, const QString& property) {
    const QDBusMessage reply = bus.call(propertyRead(property), QDBus::Block, CallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return {};
    }
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

double percentile(const std::vector<double>& sorted, double fraction) {
    const auto rank = std::size_t(std::ceil(fraction * double(sorted.size())));
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Times MERIDO's answers to D-Bus property reads of its media controls."));
    parser.addHelpOption();
    const QCommandLineOption phaseOption(QStringLiteral("phase"),
                                         QStringLiteral("Name printed with the figures."),
                                         QStringLiteral("name"), QStringLiteral("idle"));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"),
                                           QStringLiteral("How long to measure."),
                                           QStringLiteral("seconds"), QStringLiteral("10"));
    const QCommandLineOption intervalOption(QStringLiteral("interval-ms"),
                                            QStringLiteral("Pause between two reads."),
                                            QStringLiteral("ms"), QStringLiteral("5"));
    const QCommandLineOption limitOption(QStringLiteral("limit-ms"),
                                         QStringLiteral("Longest answer that passes."),
                                         QStringLiteral("ms"), QStringLiteral("20"));
    const QCommandLineOption previousOption(
        QStringLiteral("previous-every"),
        QStringLiteral("Call Player.Previous at this interval while measuring."),
        QStringLiteral("ms"), QStringLiteral("0"));
    parser.addOptions({phaseOption, secondsOption, intervalOption, limitOption, previousOption});
    parser.process(app);
    const QString phase = parser.value(phaseOption);
    const double seconds = parser.value(secondsOption).toDouble();
    const int intervalMs = parser.value(intervalOption).toInt();
    const double limitMs = parser.value(limitOption).toDouble();
    const int previousEveryMs = parser.value(previousOption).toInt();

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "merido-bench-latency: no session bus\n");
        return 2;
    }
    // Ready once the program is connected to a receiver whose source plays: the transport
    // controls are then offered.
    QElapsedTimer waited;
    waited.start();
    while (readProperty(bus, QStringLiteral("CanGoPrevious")) != QVariant(true)) {
        if (waited.elapsed() > 30000) {
            std::fprintf(stderr, "merido-bench-latency: MERIDO never offered its controls\n");
            return 2;
        }
        QThread::msleep(100);
    }
    QThread::msleep(1000);  // the first poll cycles have asked what the receiver plays

    std::vector<double> samples;
    QElapsedTimer clock;
    clock.start();
    const qint64 endNs = qint64(seconds * 1e9);
    qint64 nextPreviousNs = 0;
    qint64 nextReadNs = 0;
    int failed = 0;
    while (clock.nsecsElapsed() < endNs) {
        if (previousEveryMs > 0 && clock.nsecsElapsed() >= nextPreviousNs) {
            nextPreviousNs += qint64(previousEveryMs) * 1000000;
            QDBusMessage call =
                QDBusMessage::createMethodCall(Service, Path, Player, QStringLiteral("Previous"));
            std::fprintf(stderr, "previous_at_ms=%lld\n",
                         static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
            bus.send(call);  // the answer is not awaited: only the reads are timed
        }
        const qint64 before = clock.nsecsElapsed();
        const QDBusMessage reply =
            bus.call(propertyRead(QStringLiteral("PlaybackStatus")), QDBus::Block, CallTimeoutMs);
        const qint64 after = clock.nsecsElapsed();
        if (reply.type() != QDBusMessage::ReplyMessage) {
            ++failed;
        }
        samples.push_back(double(after - before) / 1e6);
        nextReadNs = before + qint64(intervalMs) * 1000000;
        const qint64 rest = nextReadNs - clock.nsecsElapsed();
        if (rest > 0) {
            QThread::usleep(static_cast<unsigned long>(rest / 1000));
        }
    }

    std::sort(samples.begin(), samples.end());
    const double median = percentile(samples, 0.5);
    const double p99 = percentile(samples, 0.99);
    const double max = samples.back();
    const bool pass = failed == 0 && max <= limitMs;
    std::printf("%-9s samples=%zu median_ms=%.2f p99_ms=%.2f max_ms=%.2f failed=%d %s\n",
                qPrintable(phase), samples.size(), median, p99, max, failed,
                pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
