// merido-sim: a Denon/Marantz network receiver on a loopback port, for trying the remote
// control without the real device. SIGUSR1 makes it forget its connection, as a receiver that
// lost power.

#include "receiverpictures.h"
#include "receiversimulator.h"
#include "simulatedheosserver.h"
#include "simulatedhttpserver.h"
#include "simulatedupnpdevice.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTextStream>

#include <sys/socket.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>

namespace {

// Two connected sockets: forwardSignal() writes to [1], the notifier in handleSignals() reads from
// [0]. Global because a signal handler is given nothing but the signal's number.
int signalPipe[2] = {-1, -1};

// Runs in signal context, where write() is allowed but Qt calls, locks and memory allocation are
// not; the real work waits until the event loop reads the byte.
void forwardSignal(int signal) {
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// SIGINT and SIGTERM end the event loop, SIGUSR1 calls `forget`; the handler itself only writes
// the signal's number to a pipe.
bool handleSignals(QCoreApplication& app, const std::function<void()>& forget) {
    // The socket pair must exist before the handlers are installed below, since forwardSignal()
    // writes to it as soon as a signal arrives.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) {
        return false;
    }
    // A child of the app, so it is deleted with it. A signal that arrives before exec() is not
    // lost: its byte stays in the socket until the event loop runs and the notifier fires.
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app, forget] {
        char byte = 0;
        // One byte is read per activation; with more waiting the notifier fires again, so two
        // quick signals are handled one after the other. A byte other than SIGUSR1, and a failed
        // read too, ends the program.
        if (::read(signalPipe[0], &byte, 1) == 1 && byte == SIGUSR1) {
            forget();
        } else {
            app.quit();
        }
    });
    struct sigaction action {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    // System calls that a signal interrupts are resumed where the system allows it, instead of
    // failing with EINTR in the middle of socket work.
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGINT, &action, nullptr) == 0 &&
           ::sigaction(SIGTERM, &action, nullptr) == 0 &&
           ::sigaction(SIGUSR1, &action, nullptr) == 0;
}

// Received lines are printed with control and non-ASCII bytes escaped.
QString printable(const QByteArray& line) {
    // Printable ASCII, 32 to 126, goes through as it is; a carriage return becomes \x0d and a zero
    // byte \x00. The backslash is escaped too, as \x5c, so an escape in the output cannot be
    // mistaken for text the client sent.
    QString text;
    for (char byte : line) {
        // Where char is signed, byte 0xFF would be -1; as unsigned char it is 255 and prints as
        // \xff.
        const auto value = static_cast<unsigned char>(byte);
        if (value < 32 || value > 126 || byte == '\\') {
            text += QStringLiteral("\\x%1").arg(value, 2, 16, QLatin1Char('0'));
        } else {
            text += QLatin1Char(byte);
        }
    }
    return text;
}

// A port option's value: nullopt when not given, an error (and exit status 2) when no port.
std::optional<quint16> portValue(const QCommandLineParser& parser, const QCommandLineOption& option,
                                 const char* what, bool& valid) {
    // Absence is not an error: the caller tells it from a bad value by `valid`, which is only ever
    // set to false here, so one flag can serve several calls.
    if (!parser.isSet(option)) {
        return std::nullopt;
    }
    bool isNumber = false;
    const uint port = parser.value(option).toUInt(&isNumber);
    // Zero passes and leaves the choice of port to the system; 70000, -1 and "http" are refused.
    // The limit also keeps the cast to quint16 below from cutting the number.
    if (!isNumber || port > 65535) {
        QTextStream(stderr) << "merido-sim: invalid " << what << " " << parser.value(option)
                            << "\n";
        valid = false;
        return std::nullopt;
    }
    return quint16(port);
}

// The port given, or else the receiver's own port when it is free, or else a free one.
bool listenOn(const std::function<bool(quint16)>& listen, std::optional<quint16> given,
              quint16 receiversPort) {
    // A port asked for by the user is tried alone, so a busy one is an error and not silently
    // replaced. Without one, port 80, say, often fails for an unprivileged user, and the second
    // call with 0 takes a free port; the caller then has to ask which.
    return given ? listen(*given) : listen(receiversPort) || listen(0);
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // whoever reads a pipe sees each line at once
    QCoreApplication::setApplicationName(QStringLiteral("merido-sim"));

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.setApplicationDescription(
        QStringLiteral("Simulated Denon/Marantz network receiver for testing MERIDO.\n"
                       "SIGUSR1 makes it forget its connection without a word, as a receiver "
                       "that lost power does."));
    // The fourth argument is the default that parser.value() returns when the option is absent.
    // Options without one, such as --ssdp-port, are tested with isSet() further down.
    const QCommandLineOption listenOption(QStringLiteral("listen"),
                                          QStringLiteral("Loopback address to listen on (or one "
                                                         "of the test network 198.18.0.0/15)."),
                                          QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("TCP port."),
                                        QStringLiteral("port"), QStringLiteral("2323"));
    const QCommandLineOption makeOption(QStringLiteral("make"),
                                        QStringLiteral("Receiver make: marantz (smart select) or "
                                                       "denon (quick select)."),
                                        QStringLiteral("make"), QStringLiteral("marantz"));
    const QCommandLineOption noZone2Option(
        QStringLiteral("no-zone2"),
        QStringLiteral("No second zone: every Z2 command and query goes unanswered."));
    const QCommandLineOption noZone3Option(
        QStringLiteral("no-zone3"),
        QStringLiteral("No third zone: every Z3 command and query goes unanswered."));
    const QCommandLineOption dialogueEnhancerOption(
        QStringLiteral("dialogue-enhancer"),
        QStringLiteral("A dialogue enhancer (PSDEH) instead of a dialogue level (PSDIL)."));
    const QCommandLineOption verboseOption(QStringLiteral("verbose"),
                                           QStringLiteral("Print what the receiver receives."));
    const QCommandLineOption ssdpPortOption(
        QStringLiteral("ssdp-port"),
        QStringLiteral("Also answer SSDP searches (M-SEARCH) on this UDP port of the listen "
                       "address, and serve the device description over HTTP there."),
        QStringLiteral("port"));
    const QCommandLineOption friendlyNameOption(
        QStringLiteral("friendly-name"),
        QStringLiteral("The receiver's name in its device description."), QStringLiteral("name"),
        QStringLiteral("Living Room"));
    parser.addOptions({listenOption, portOption, makeOption, noZone2Option, noZone3Option,
                       dialogueEnhancerOption, verboseOption, ssdpPortOption, friendlyNameOption});
    const QCommandLineOption modelOption(
        QStringLiteral("model"),
        QStringLiteral("Receiver generation: 2010 (network display, the default) or 2020 "
                       "(named inputs, now playing on the port-1255 interface)."),
        QStringLiteral("year"), QStringLiteral("2010"));
    const QCommandLineOption heosPortOption(
        QStringLiteral("heos-port"),
        QStringLiteral("With --model 2020: TCP port of the port-1255 interface (default 1255 "
                       "when it is free, else a free port)."),
        QStringLiteral("port"));
    const QCommandLineOption httpPortOption(
        QStringLiteral("http-port"),
        QStringLiteral("TCP port of the web server with the cover art (default 80 when it is "
                       "free, else a free port)."),
        QStringLiteral("port"));
    const QCommandLineOption sourceOption(
        QStringLiteral("source"),
        QStringLiteral("The source playing at start, as the receiver names it after \"SI\" "
                       "(CD, TUNER, USB, SERVER, ...)."),
        QStringLiteral("word"));
    parser.addOptions({modelOption, heosPortOption, httpPortOption, sourceOption});
    const QCommandLineOption dropAfterOption(
        QStringLiteral("drop-after"),
        QStringLiteral("Close every connection this many milliseconds after taking it, as a "
                       "receiver that keeps dropping the link."),
        QStringLiteral("ms"));
    const QCommandLineOption newestWinsOption(
        QStringLiteral("newest-wins"),
        QStringLiteral("A second client takes the connection: the first is closed (without this, "
                       "a second client is closed at once)."));
    const QCommandLineOption partialCloseOption(
        QStringLiteral("partial-close"),
        QStringLiteral("Before closing a connection, send \"MS\" without its carriage return, as a "
                       "receiver cut off in mid-line."));
    parser.addOptions({dropAfterOption, newestWinsOption, partialCloseOption});
    // Prints the help or an error and exits the process by itself for --help or an unknown option,
    // so every option has to be added before this call.
    parser.process(app);

    // Declared before the simulator and so destroyed after it: the lambdas connected below write
    // to `out`, and closing the simulator can still emit clientDisconnected.
    QTextStream out(stdout);
    QTextStream err(stderr);

    const QString addressText = parser.value(listenOption);
    // QHostAddress parses numeric addresses and looks up no names, so "localhost" is translated by
    // hand; other names give a null address, refused below.
    const QHostAddress address(
        addressText == QStringLiteral("localhost") ? QStringLiteral("127.0.0.1") : addressText);
    // ReceiverSimulator::listen() makes the same test, but here a bad address ends with status 2,
    // the status for wrong arguments, before anything is set up. Status 1 is kept for failures
    // while starting.
    if (address.isNull() || !ReceiverSimulator::isTestAddress(address)) {
        err << "merido-sim: " << addressText
            << " is not a loopback address; this test tool listens on loopback only (or on the "
               "test network 198.18.0.0/15 inside a network namespace of its own)\n";
        return 2;
    }
    bool portIsNumber = false;
    const uint port = parser.value(portOption).toUInt(&portIsNumber);
    if (!portIsNumber || port > 65535) {
        err << "merido-sim: invalid port " << parser.value(portOption) << "\n";
        return 2;
    }
    const QString makeText = parser.value(makeOption).toLower();
    if (makeText != QStringLiteral("marantz") && makeText != QStringLiteral("denon")) {
        err << "merido-sim: unknown make " << parser.value(makeOption) << " (marantz or denon)\n";
        return 2;
    }

    uint ssdpPort = 0;
    if (parser.isSet(ssdpPortOption)) {
        bool ssdpPortIsNumber = false;
        ssdpPort = parser.value(ssdpPortOption).toUInt(&ssdpPortIsNumber);
        if (!ssdpPortIsNumber || ssdpPort > 65535) {
            err << "merido-sim: invalid SSDP port " << parser.value(ssdpPortOption) << "\n";
            return 2;
        }
    }

    const QString modelText = parser.value(modelOption);
    if (modelText != QStringLiteral("2010") && modelText != QStringLiteral("2020")) {
        err << "merido-sim: unknown model " << modelText << " (2010 or 2020)\n";
        return 2;
    }
    const bool current = modelText == QStringLiteral("2020");
    // Refused, not ignored, since listenHeos() is called for the 2020 model only and the option
    // would otherwise have no effect.
    if (parser.isSet(heosPortOption) && !current) {
        err << "merido-sim: --heos-port needs --model 2020: older receivers have no port-1255 "
               "interface\n";
        return 2;
    }
    // Both ports are read before the flag is tested, so two bad ones are both reported in one run.
    bool portsValid = true;
    const std::optional<quint16> heosPort =
        portValue(parser, heosPortOption, "port-1255 interface port", portsValid);
    const std::optional<quint16> httpPort =
        portValue(parser, httpPortOption, "web server port", portsValid);
    if (!portsValid) {
        return 2;
    }
    SimulatorFaults faults;
    if (parser.isSet(dropAfterOption)) {
        bool isNumber = false;
        faults.dropAfterMs = parser.value(dropAfterOption).toInt(&isNumber);
        // Zero is refused because ReceiverSimulator::adopt() takes a dropAfterMs of 0 to mean that
        // connections are not dropped on a timer.
        if (!isNumber || faults.dropAfterMs <= 0) {
            err << "merido-sim: invalid --drop-after " << parser.value(dropAfterOption)
                << " (milliseconds, 1 or more)\n";
            return 2;
        }
    }
    faults.newestWins = parser.isSet(newestWinsOption);
    faults.partialClose = parser.isSet(partialCloseOption);

    const QByteArray sourceWord = parser.value(sourceOption).toLatin1();
    static const QRegularExpression word(QStringLiteral("^[A-Z0-9/]+$"));
    // Tested only when the option is given, so an empty --source is refused while a missing one
    // leaves sourceWord empty. The slash is allowed for codes such as SAT/CBL. Whether the
    // receiver has the input is not checked here.
    if (parser.isSet(sourceOption) && !word.match(QString::fromLatin1(sourceWord)).hasMatch()) {
        err << "merido-sim: invalid source " << parser.value(sourceOption)
            << " (an upper-case word such as CD or USB)\n";
        return 2;
    }

    ReceiverSimulator simulator;
    // A copy is changed and handed back as a whole, so the defaults of the fields not set here are
    // kept, and setState() can pass the new make and source on to the port-1255 server.
    SimulatedState state = simulator.state();
    state.make = makeText == QStringLiteral("denon") ? ReceiverMake::Denon : ReceiverMake::Marantz;
    state.zone2.present = !parser.isSet(noZone2Option);
    state.zone3.present = !parser.isSet(noZone3Option);
    state.dialogueEnhancer = parser.isSet(dialogueEnhancerOption);
    if (current) {
        state.model = ReceiverModel::Receiver2020;
        state.source = "NET";  // playing from the streaming platform
    }
    // Comes after the model's own choice, so --source CD with --model 2020 starts on CD and not on
    // NET.
    if (!sourceWord.isEmpty()) {
        state.source = sourceWord;
    }
    simulator.setState(state);
    simulator.setFaults(faults);
    simulator.heos().setPlayerName(parser.value(friendlyNameOption));

    if (parser.isSet(verboseOption)) {
        QObject::connect(&simulator, &ReceiverSimulator::lineReceived,
                         [&out](const QByteArray& line, bool understood) {
                             out << "<<< " << printable(line) << (understood ? "" : "  (unknown)")
                                 << Qt::endl;
                         });
        QObject::connect(&simulator, &ReceiverSimulator::clientConnected,
                         [&out] { out << "client connected" << Qt::endl; });
        QObject::connect(&simulator, &ReceiverSimulator::clientDisconnected,
                         [&out] { out << "client disconnected" << Qt::endl; });
        QObject::connect(&simulator, &ReceiverSimulator::connectionRefused,
                         [&out] { out << "second client refused" << Qt::endl; });
        QObject::connect(&simulator.heos(), &SimulatedHeosServer::lineReceived,
                         [&out](const QByteArray& line, bool understood) {
                             out << "<<< port 1255: " << printable(line)
                                 << (understood ? "" : "  (unknown)") << Qt::endl;
                         });
    }

    const auto forget = [&simulator, &out] {
        out << (simulator.forgetConnections()
                    ? "forgot its connection without a word"
                    : "forgot its connection; without CAP_NET_ADMIN it is reset when the client "
                      "next sends")
            << Qt::endl;
    };
    // Installed before the first port line is printed, so a script that waits for that line can
    // send SIGUSR1 at once; without a handler the signal would kill the process.
    if (!handleSignals(app, forget)) {
        err << "merido-sim: cannot install signal handlers\n";
        return 1;
    }
    if (!simulator.listen(address, quint16(port))) {
        err << "merido-sim: " << simulator.errorString() << "\n";
        return 1;
    }
    out << "merido-sim listening on " << address.toString() << ":" << simulator.port() << Qt::endl;
    // Has to follow listen(), which sets the address the web server uses and without which
    // listenHttp() refuses.
    if (!listenOn([&simulator](quint16 port) { return simulator.listenHttp(port); }, httpPort,
                  80)) {
        err << "merido-sim: " << simulator.errorString() << "\n";
        return 1;
    }
    // An IPv6 address needs brackets in a URL, as in [::1]:8080, or its colons would run into the
    // one before the port.
    const QString webServer = QStringLiteral("http://%1:%2")
                                  .arg(address.protocol() == QAbstractSocket::IPv6Protocol
                                           ? "[" + address.toString() + "]"
                                           : address.toString())
                                  .arg(simulator.http().port());
    // The web server is already up at this point, so listenHeos() builds its cover URL from the
    // port chosen above; called first, it would open the web server on a free port of its own.
    if (current) {
        if (!listenOn([&simulator](quint16 port) { return simulator.listenHeos(port); }, heosPort,
                      1255)) {
            err << "merido-sim: " << simulator.errorString() << "\n";
            return 1;
        }
        out << "merido-sim port-1255 interface on " << address.toString() << ":"
            << simulator.heos().port() << ", covers at " << webServer
            << ReceiverPictures::CoverFolder << Qt::endl;
    } else {
        out << "merido-sim cover art at " << webServer << ReceiverPictures::OldCoverPath
            << Qt::endl;
    }
    // Declared outside the if so that it lives until main() returns; inside, it would be destroyed
    // before the event loop starts.
    SimulatedUpnpDevice upnp;
    if (parser.isSet(ssdpPortOption)) {
        upnp.setMake(state.make);
        upnp.setFriendlyName(parser.value(friendlyNameOption));
        if (!upnp.start(address, quint16(ssdpPort))) {
            err << "merido-sim: " << upnp.errorString() << "\n";
            return 1;
        }
        out << "merido-sim answering SSDP searches on " << address.toString() << ":"
            << upnp.ssdpPort() << ", description at http://" << address.toString() << ":"
            << upnp.httpPort() << "/description.xml" << Qt::endl;
    }
    const int status = app.exec();
    // Closed before the last line is printed, so with --verbose a client still connected is
    // reported as disconnected ahead of "stopped".
    simulator.close();
    out << "merido-sim stopped" << Qt::endl;
    return status;
}
