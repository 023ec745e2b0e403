// The desktop's media controls: a D-Bus client on a private session bus drives the real window
// against the scripted receiver. What each call puts on the wire, what the properties say after
// the receiver's status lines, the change signals, a volume slider's burst, the calls refused
// while there is no link, Raise and Quit.
#include "formfixture.h"
#include "mprisservice.h"
#include "sessionbus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Checks the media-player service from both sides: the bytes that reach the scripted receiver, and
// the properties and signals that a D-Bus client gets back. MprisFixture brings window, bus name
// and link to a known state, deliver feeds in the receiver's status lines, and call sends requests
// while the event loop keeps running. ChangeRecorder has to exist before a change it should see.
// Tests with a table take their rows from the function of the same name ending in _data. One
// private bus, started in main before the application object, serves the whole run.
const QString Service = QStringLiteral("org.mpris.MediaPlayer2.merido");
const QString Path = QStringLiteral("/org/mpris/MediaPlayer2");
const QString Root = QStringLiteral("org.mpris.MediaPlayer2");
const QString Player = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString Properties = QStringLiteral("org.freedesktop.DBus.Properties");

// Named connections are shared by Qt, so the calls, the bus queries and ChangeRecorder's
// subscription use the same one. Tests that need an independent client open a connection under
// another name.
QDBusConnection client() {
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                         QStringLiteral("mpris-test-client"));
}

// Calls without blocking the event loop: the service answers from this thread.
QDBusMessage call(const QString& interface, const QString& method,
                  const QVariantList& arguments = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(Service, Path, interface, method);
    message.setArguments(arguments);
    const QDBusPendingCall pending = client().asyncCall(message, 5000);
    // Outlasts the 5000 ms call timeout, so the loop normally ends with a reply or a D-Bus error
    // and not by this limit.
    const QDeadlineTimer deadline(6000);
    while (!pending.isFinished() && !deadline.hasExpired()) {
        QTest::qWait(2);
    }
    // For a call still unfinished Qt returns an invalid message, which answered reports as false.
    return pending.reply();
}

// Tells only that the service replied without a D-Bus error. A call that is ignored or refused is
// answered too, so tests check the wire or the log as well.
bool answered(const QDBusMessage& reply) {
    return reply.type() == QDBusMessage::ReplyMessage;
}

// Takes both forms of a map: still packed, as it comes out of a reply, or already unpacked, as
// ChangeRecorder stores it. Other values give an empty map.
QVariantMap toMap(const QVariant& value) {
    if (value.canConvert<QDBusArgument>()) {
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    }
    return value.toMap();
}

// Returns one snapshot of the interface. Maps nested in it, such as Metadata, stay packed until
// toMap is applied. An error gives an empty map, in which a missing flag reads as false through
// toBool.
QVariantMap allProperties(const QString& interface) {
    const QDBusMessage reply = call(Properties, QStringLiteral("GetAll"), {interface});
    return answered(reply) ? toMap(reply.arguments().value(0)) : QVariantMap();
}

QVariant playerProperty(const QString& name) {
    const QDBusMessage reply = call(Properties, QStringLiteral("Get"), {Player, name});
    return answered(reply) ? reply.arguments().value(0).value<QDBusVariant>().variant()
                           : QVariant();
}

QDBusMessage setVolume(double volume) {
    // The Set method takes its value as a D-Bus variant, hence the QDBusVariant around the double.
    // Without it the argument would go out as a plain double and the call's signature would not
    // match.
    return call(Properties, QStringLiteral("Set"),
                {Player, QStringLiteral("Volume"), QVariant::fromValue(QDBusVariant(volume))});
}

bool serviceOnBus() {
    // Asks the bus daemon, not the service, so it confirms isRegistered from outside. This call
    // may block, because the daemon answers it and not this thread.
    return client().interface()->isServiceRegistered(Service).value();
}

// The window with the service beside it, put on the bus by the window's first show, connected to
// the scripted receiver with the poll timer held.
struct MprisFixture : FormFixture {
    // Points into the program held by the FormFixture base, which is constructed before this
    // initializer runs. It must not be used after the fixture is gone.
    MprisService* service = &program->mediaControls;

    // On the bus and connected, past the second after "PWON" in which the receiver takes no
    // other line.
    bool ready() {
        // The bus name comes first; if it does not appear within 5 seconds, no connection is
        // attempted and the result is false.
        const bool up = QTest::qWaitFor([this] { return service->isRegistered(); }, 5000) &&
                        connectAndHoldTimer();
        QTest::qWait(ReceiverSession::AfterPowerOnMs);
        return up;
    }

    // Waits until the wire holds `expected`, then a while longer for anything more.
    QByteArray wireAfter(const QByteArray& expected) {
        (void)peer->waitForReceivedSize(expected.size(), 3000);
        // Gives surplus commands time to show up, so that an exact comparison catches them. For an
        // empty `expected`, this pause is what gives an unwanted command the chance to appear.
        QTest::qWait(350);
        return peer->received();
    }

    // PLAY pressed in the window, its command taken off the wire.
    bool pressPlay() {
        form->ui.btnPlay->click();
        // The first carriage return ends the wait, which fits sources whose PLAY is a single
        // command, such as "NS9A\r" on USB.
        const bool sent = peer->waitForReceivedContaining("\r", 3000);
        // Wire and log are emptied so that later exact comparisons see only what follows the
        // setup.
        peer->clearReceived();
        debugForm->ui.Msgs->clear();
        return sent;
    }

    // The receiver hangs up and the next read tick finds it.
    void loseTheLink() {
        peer->closeNewest();
        // Lets the hang-up reach the program's socket before the empty delivery makes it read.
        QTest::qWait(50);
        deliver({});
    }
};

// Records PropertiesChanged of the player interface as a client sees it.
class ChangeRecorder : public QObject {
    Q_OBJECT
public:
    ChangeRecorder() {
        // The string-based SLOT needs the moc data of this class, and its parameter types must
        // match the signal's three arguments. A constructor cannot return failure, so the result
        // is kept in `ok` for the test to verify.
        ok = client().connect(Service, Path, Properties, QStringLiteral("PropertiesChanged"), this,
                              SLOT(changed(QString, QVariantMap, QStringList)));
    }

    bool ok = false;
    // One entry for each recorded signal, oldest first, so the size also counts signals. The
    // underscore is needed because Qt defines `signals` as a macro.
    QList<QVariantMap> signals_;

    // The value of `name` in the newest signal that carried it.
    QVariant latest(const QString& name) const {
        // A signal carries only some of the properties, so the newest one may lack `name`. If
        // CanPlay came in the first signal and Volume in the second, asking for CanPlay goes back
        // to the first. A property that was not signalled gives an invalid QVariant.
        for (qsizetype i = signals_.size() - 1; i >= 0; --i) {
            if (signals_[i].contains(name)) {
                return signals_[i].value(name);
            }
        }
        return {};
    }

public slots:
    void changed(const QString& interface, const QVariantMap& changedProperties,
                 const QStringList&) {
        // PropertiesChanged is shared by the interfaces of an object, and the first argument names
        // the one that changed.
        if (interface == Player) {
            QVariantMap map = changedProperties;
            if (map.contains(QStringLiteral("Metadata"))) {
                // Unpacked on arrival, so the stored entries hold plain maps.
                map.insert(QStringLiteral("Metadata"),
                           toMap(map.value(QStringLiteral("Metadata"))));
            }
            signals_.append(map);
        }
    }
};

}  // namespace

class TestMprisService : public QObject {
    Q_OBJECT
private slots:
    void onTheBusOnceTheWindowIsShown() {
        // With false the fixture leaves the window hidden, so the test decides when the first show
        // happens.
        FormFixture f(false);
        const MprisService& service = f.program->mediaControls;
        // Gives a registration that comes too early time to happen, otherwise the two checks below
        // would prove little.
        QTest::qWait(100);
        QVERIFY(!serviceOnBus());
        QVERIFY(!service.isRegistered());

        f.form->show();
        QTRY_VERIFY(serviceOnBus());
        QVERIFY(service.isRegistered());

        const QVariantMap root = allProperties(Root);
        QCOMPARE(root.value(QStringLiteral("Identity")).toString(), QStringLiteral("MERIDO"));
        QCOMPARE(root.value(QStringLiteral("DesktopEntry")).toString(), QStringLiteral("merido"));
        // Comparing with a QVariant makes a missing property fail. Reading it with toBool would
        // turn a missing CanSeek or HasTrackList into the expected false.
        QCOMPARE(root.value(QStringLiteral("CanQuit")), QVariant(true));
        QCOMPARE(root.value(QStringLiteral("CanRaise")), QVariant(true));
        QCOMPARE(root.value(QStringLiteral("HasTrackList")), QVariant(false));
        // The key is checked first, because a missing one would also read as an empty list.
        QVERIFY(root.contains(QStringLiteral("SupportedUriSchemes")));
        QVERIFY(root.value(QStringLiteral("SupportedUriSchemes")).toStringList().isEmpty());
        QVERIFY(root.contains(QStringLiteral("SupportedMimeTypes")));
        QVERIFY(root.value(QStringLiteral("SupportedMimeTypes")).toStringList().isEmpty());

        // Nothing reported yet: the transport buttons are disabled, nothing plays.
        const QVariantMap player = allProperties(Player);
        QCOMPARE(player.value(QStringLiteral("PlaybackStatus")).toString(),
                 QStringLiteral("Stopped"));
        QCOMPARE(player.value(QStringLiteral("CanControl")), QVariant(true));
        QCOMPARE(player.value(QStringLiteral("CanSeek")), QVariant(false));
        QCOMPARE(player.value(QStringLiteral("CanPlay")), QVariant(false));
        QCOMPARE(player.value(QStringLiteral("CanPause")), QVariant(false));
        QCOMPARE(player.value(QStringLiteral("CanGoNext")), QVariant(false));
        QCOMPARE(player.value(QStringLiteral("CanGoPrevious")), QVariant(false));
        QCOMPARE(player.value(QStringLiteral("Rate")).toDouble(), 1.0);
        QCOMPARE(player.value(QStringLiteral("MinimumRate")).toDouble(), 1.0);
        QCOMPARE(player.value(QStringLiteral("MaximumRate")).toDouble(), 1.0);
        QCOMPARE(player.value(QStringLiteral("Position")), QVariant(qlonglong(0)));
        QCOMPARE(player.value(QStringLiteral("Volume")).toDouble(), 0.0);
        const QVariantMap metadata = toMap(player.value(QStringLiteral("Metadata")));
        // The track id must travel as a D-Bus object path, so it is read as that type and not as a
        // string.
        QCOMPARE(metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
                 MprisService::TrackId);
    }

    // Each row names the call, the source line that selects the command set, whether PLAY is
    // pressed beforehand, the exact bytes expected and the status afterwards. Empty `wire` means
    // that the call must send nothing.
    void callsDriveTheReceiver_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<QByteArray>("sourceLine");
        QTest::addColumn<bool>("playingBefore");
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<QString>("statusAfter");

        const QVariantList none;
        QTest::newRow("Play on a disc")
            << "Play" << none << QByteArray("SICD") << false << QByteArray("BDPLAY\r") << "Playing";
        // PlayPause plays what is stopped and stops what plays.
        QTest::newRow("PlayPause on USB, stopped") << "PlayPause" << none << QByteArray("SIUSB")
                                                   << false << QByteArray("NS9A\r") << "Playing";
        // For USB and the media server STOP is two lines, NS9C and then NS9M, where a disc needs
        // the single BDSTOP.
        QTest::newRow("PlayPause on USB, playing")
            << "PlayPause" << none << QByteArray("SIUSB") << true << QByteArray("NS9C\rNS9M\r")
            << "Stopped";
        QTest::newRow("PlayPause on a disc, playing")
            << "PlayPause" << none << QByteArray("SICD") << true << QByteArray("BDSTOP\r")
            << "Stopped";
        // The receiver has no pause for these sources: Pause is STOP, whatever the state.
        QTest::newRow("Pause on a disc, playing")
            << "Pause" << none << QByteArray("SICD") << true << QByteArray("BDSTOP\r") << "Stopped";
        QTest::newRow("Pause on a media server, stopped")
            << "Pause" << none << QByteArray("SISERVER") << false << QByteArray("NS9C\rNS9M\r")
            << "Stopped";
        QTest::newRow("Stop on a media server") << "Stop" << none << QByteArray("SISERVER") << true
                                                << QByteArray("NS9C\rNS9M\r") << "Stopped";
        // A skip leaves the playback status as it was: stopped here, playing in the internet radio
        // row.
        QTest::newRow("Next on a disc") << "Next" << none << QByteArray("SICD") << false
                                        << QByteArray("BDSKIP +\r") << "Stopped";
        QTest::newRow("Next on internet radio") << "Next" << none << QByteArray("SIIRADIO") << true
                                                << QByteArray("NS9D\rNS9A\r") << "Playing";
        QTest::newRow("Previous on a disc") << "Previous" << none << QByteArray("SICD") << false
                                            << QByteArray("BDSKIP -\r") << "Stopped";
        // The sequence ends in NS9A, the same bytes that PLAY sends on USB, yet the status has to
        // stay "Stopped". The status therefore cannot be derived from the bytes sent.
        QTest::newRow("Previous on USB") << "Previous" << none << QByteArray("SIUSB") << false
                                         << QByteArray("NS9C\rNS9E\rNS9E\rNS9A\r") << "Stopped";
        // The tuner leaves the transport buttons disabled: the calls do nothing, as clicks would.
        for (const char* method : {"Play", "PlayPause", "Pause", "Stop", "Next", "Previous"}) {
            QTest::addRow("%s, button disabled", method)
                << method << none << QByteArray("SITUNER") << false << QByteArray() << "Stopped";
        }
        // CanSeek is false, so Seek and SetPosition are answered but have no effect, even on a
        // disc whose transport buttons work.
        QTest::newRow("Seek") << "Seek" << QVariantList{qlonglong(5000000)} << QByteArray("SICD")
                              << false << QByteArray() << "Stopped";
        QTest::newRow("SetPosition")
            << "SetPosition"
            << QVariantList{QVariant::fromValue(QDBusObjectPath(MprisService::TrackId)),
                            qlonglong(0)}
            << QByteArray("SICD") << false << QByteArray() << "Stopped";
        QTest::newRow("OpenUri") << "OpenUri" << QVariantList{QStringLiteral("file:///a.flac")}
                                 << QByteArray("SICD") << false << QByteArray() << "Stopped";
    }

    void callsDriveTheReceiver() {
        QFETCH(QString, method);
        QFETCH(QVariantList, arguments);
        QFETCH(QByteArray, sourceLine);
        QFETCH(bool, playingBefore);
        QFETCH(QByteArray, wire);
        QFETCH(QString, statusAfter);

        MprisFixture f;
        QVERIFY(f.ready());
        // The source has to be known before PLAY is pressed, since it decides which command goes
        // out and whether the buttons are enabled.
        f.deliver(sourceLine + '\r');
        if (playingBefore) {
            QVERIFY(f.pressPlay());
            QCOMPARE(playerProperty(QStringLiteral("PlaybackStatus")).toString(),
                     QStringLiteral("Playing"));
        }

        // Calls without effect need a normal reply too; a D-Bus error would fail here.
        QVERIFY(answered(call(Player, method, arguments)));
        // Comes before the status check because the reply may arrive before the handler has run.
        // The wait gives it time to act.
        QCOMPARE(f.wireAfter(wire), wire);
        QCOMPARE(playerProperty(QStringLiteral("PlaybackStatus")).toString(), statusAfter);
        QVERIFY(f.boxes.boxes.isEmpty());
    }

    // "Playing" is what MERIDO asked for: PLAY from the button, its key or the desktop, until
    // STOP, a source line that names another source, or the end of the link.
    void playbackStatusFollowsWhatWasSentAndSeen_data() {
        // `sourceButton` is the object name of a button to click, or empty for none. `received` is
        // what the receiver reports afterwards, and `loseLink` ends the connection.
        QTest::addColumn<QString>("sourceButton");
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<bool>("loseLink");
        QTest::addColumn<QString>("statusAfter");
        // PLAY was given on USB. The click asks for CD and the line SICD confirms it, and the two
        // together end "Playing".
        QTest::newRow("another source") << "btnCD" << QByteArray("SICD\r") << false << "Stopped";
        QTest::newRow("the tuner")
            << "btnFM" << QByteArray("SITUNER\rTMANFM\r") << false << "Stopped";
        QTest::newRow("the same source again")
            << "btnUSB" << QByteArray("SIUSB\r") << false << "Playing";
        // The click alone changes nothing, because the receiver has not confirmed the new source.
        QTest::newRow("source asked for, not yet reported")
            << "btnCD" << QByteArray() << false << "Playing";
        // The same SICD line as in the first row, but without a button press before it, so USB is
        // still the known source and the status stays.
        QTest::newRow("a source line while the source is known")
            << QString() << QByteArray("SICD\r") << false << "Playing";
        QTest::newRow("link lost") << QString() << QByteArray() << true << "Stopped";
    }

    void playbackStatusFollowsWhatWasSentAndSeen() {
        QFETCH(QString, sourceButton);
        QFETCH(QByteArray, received);
        QFETCH(bool, loseLink);
        QFETCH(QString, statusAfter);

        MprisFixture f;
        QVERIFY(f.ready());
        ChangeRecorder recorder;
        QVERIFY(recorder.ok);
        f.deliver("SIUSB\r");
        // PLAY by its key, the button focused.
        f.form->activateWindow();
        // Keyboard focus needs an active window; without it the key press might not reach the
        // button.
        QVERIFY(QTest::qWaitForWindowActive(f.form));
        f.form->ui.btnPlay->setFocus();
        QTest::keyClick(f.form->ui.btnPlay, Qt::Key_Space);
        QVERIFY(f.peer->waitForReceivedContaining("NS9A\r", 3000));
        // Seeing "Playing" as a signal first makes a later "Stopped" a real transition.
        QTRY_COMPARE(recorder.latest(QStringLiteral("PlaybackStatus")).toString(),
                     QStringLiteral("Playing"));

        if (!sourceButton.isEmpty()) {
            f.form->findChild<QAbstractButton*>(sourceButton)->click();
            // The commands of the click are finished before the receiver's answer is delivered,
            // which keeps the real order of request and report.
            QVERIFY(f.commandsDone());
        }
        if (!received.isEmpty()) {
            f.deliver(received);
        }
        if (loseLink) {
            f.loseTheLink();
        }
        QCOMPARE(playerProperty(QStringLiteral("PlaybackStatus")).toString(), statusAfter);
        // The signalled value must agree with the one just read. In rows that stay "Playing" it is
        // still the value from the key press.
        QTRY_COMPARE(recorder.latest(QStringLiteral("PlaybackStatus")).toString(), statusAfter);

        // A later source line naming the first source again changes nothing more.
        if (!loseLink) {
            // Forgetting the source makes the next SIUSB count as a fresh report. It must neither
            // revive a status that has ended nor end one that still holds.
            f.setSource(srcUndefined);
            f.deliver("SIUSB\r");
            QTest::qWait(100);
            QCOMPARE(playerProperty(QStringLiteral("PlaybackStatus")).toString(), statusAfter);
        }
    }

    void volumeSendsTheAbsoluteCommand_data() {
        QTest::addColumn<double>("volume");
        QTest::addColumn<QByteArray>("wire");
        // Full volume is the receiver's top, 98.
        QTest::newRow("45 of 98") << 45 / 98.0 << QByteArray("MV45\r");
        // The level is the volume times 98, rounded: 0.5 gives 49, 0.995 gives 97.51 and so 98,
        // 0.07 gives 6.86 and so 07, and 0.004 gives 0.39 and so 00.
        QTest::newRow("half is 49") << 0.5 << QByteArray("MV49\r");
        QTest::newRow("full") << 1.0 << QByteArray("MV98\r");
        QTest::newRow("0.995 rounds up to the top") << 0.995 << QByteArray("MV98\r");
        QTest::newRow("0.07 keeps two digits") << 0.07 << QByteArray("MV07\r");
        QTest::newRow("0.004 rounds down to 00") << 0.004 << QByteArray("MV00\r");
        // Values outside 0 to 1 are limited to the ends of the scale: -0.3 would be -29.4 and 2.5
        // would be 245.
        QTest::newRow("below zero is 00") << -0.3 << QByteArray("MV00\r");
        QTest::newRow("above full is 98") << 2.5 << QByteArray("MV98\r");
    }

    void volumeSendsTheAbsoluteCommand() {
        QFETCH(double, volume);
        QFETCH(QByteArray, wire);

        MprisFixture f;
        QVERIFY(f.ready());
        // Cleared first, so that finding it set afterwards shows that the Set call raised it.
        f.state().setNeedVolume(false);
        QVERIFY(answered(setVolume(volume)));
        QCOMPARE(f.wireAfter(wire), wire);
        QVERIFY(f.state().needVolume());  // the next query tick asks for the receiver's answer

        // The receiver's answer moves the bar, and the property follows the bar.
        const int level = wire.mid(2, 2).toInt();
        // The two digits after MV are played back as the receiver's answer. For "MV45\r" the bar
        // must show 45 and the property 45 / 98.
        f.deliver("MV" + wire.mid(2, 2) + '\r');
        QCOMPARE(f.form->ui.pbVolume->value(), level);
        QCOMPARE(playerProperty(QStringLiteral("Volume")).toDouble(), level / 98.0);
    }

    // A media widget's slider: 20 levels in 150 ms from a client of its own. The latest level
    // wins, the window keeps answering the bus, and the last level is the last on the wire.
    void volumeBurstIsCoalesced() {
        MprisFixture f;
        QVERIFY(f.ready());
        constexpr int Calls = 20;
        constexpr int FirstLevel = 20;  // levels 20 to 39 of 98

        std::atomic<bool> done{false};
        // Starts at 21, the 20 Set calls and one Get, so it can reach 0 only if the thread has
        // stored a result.
        std::atomic<int> unanswered{Calls + 1};
        std::atomic<qint64> slowestMs{-1};
        std::atomic<qint64> readMs{-1};
        // The client needs its own thread because the window's thread has to stay free to answer.
        // Results come back through the atomics, and QVERIFY is left to the test's thread.
        std::thread slider([&] {
            const QString name = QStringLiteral("mpris-test-slider");
            {
                QDBusConnection connection =
                    QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
                QList<QDBusPendingCall> pending;
                QList<QElapsedTimer> sentAt;
                QList<qint64> answerMs;
                // Adds one entry to each of three parallel lists, so an index stands for the same
                // call in all of them. An answer time of -1 marks a call that is still open.
                const auto send = [&](const QString& method, const QVariantList& arguments) {
                    QDBusMessage message =
                        QDBusMessage::createMethodCall(Service, Path, Properties, method);
                    message.setArguments(arguments);
                    sentAt.append(QElapsedTimer());
                    sentAt.last().start();
                    pending.append(connection.asyncCall(message, 5000));
                    answerMs.append(-1);
                };
                QElapsedTimer burst;
                burst.start();
                int sent = 0;
                const QDeadlineTimer deadline(6000);
                while (!deadline.hasExpired()) {
                    // One call every 7.5 ms, and a property read half-way through.
                    while (sent < Calls && burst.nsecsElapsed() >= sent * 7500000LL) {
                        // Runs from 20 / 98 to 39 / 98, so multiplying by 98 gives whole levels
                        // again. MaxLevel has to be a floating-point value here, as an integer
                        // division would make each volume 0.
                        const double volume = (FirstLevel + sent) / MprisService::MaxLevel;
                        send(QStringLiteral("Set"), {Player, QStringLiteral("Volume"),
                                                     QVariant::fromValue(QDBusVariant(volume))});
                        // True after the tenth Set. Those calls hold indexes 0 to 9, so the Get
                        // lands at index 10, which is Calls / 2, and its answer time is looked up
                        // there below.
                        if (++sent == Calls / 2) {
                            send(QStringLiteral("Get"), {Player, QStringLiteral("PlaybackStatus")});
                        }
                    }
                    int open = 0;
                    for (qsizetype i = 0; i < pending.size(); ++i) {
                        // Works without an event loop in this thread, since Qt reads its bus
                        // connections in a thread of its own.
                        if (answerMs[i] < 0 && pending[i].isFinished()) {
                            // An error counts as 99999 ms, which makes the limit on the slowest
                            // answer fail.
                            answerMs[i] = pending[i].isError() ? 99999 : sentAt[i].elapsed();
                        }
                        open += answerMs[i] < 0;
                    }
                    if (sent == Calls && open == 0) {
                        break;
                    }
                    // The answers are polled, so the measured times are about a millisecond
                    // coarse.
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                qint64 slowest = 0;
                int missing = 0;
                for (qsizetype i = 0; i < answerMs.size(); ++i) {
                    missing += answerMs[i] < 0;
                    slowest = qMax(slowest, answerMs[i]);
                }
                // Adds the calls that were not even sent. With 15 entries in the lists, 21 - 15 =
                // 6 more count as unanswered.
                unanswered = missing + (Calls + 1 - int(answerMs.size()));
                slowestMs = slowest;
                readMs = answerMs.value(Calls / 2, -1);
            }
            // The inner block has ended by now, so the connection object and its pending calls are
            // gone before the name is released.
            QDBusConnection::disconnectFromBus(name);
            // Set last, after the results are stored, so the waiting thread does not read them
            // early.
            done = true;
        });
        // Runs the event loop, so the service can answer while the client sends; joining at once
        // would block it. The limit must stay above the thread's own 6 seconds: a failed check
        // leaves the function before join, and destroying a joinable std::thread terminates the
        // program.
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        slider.join();

        // The slider's last level is 20 + 20 - 1, so the line is "MV39\r".
        const QByteArray last = "MV" + QByteArray::number(FirstLevel + Calls - 1) + '\r';
        QVERIFY(f.peer->waitForReceivedContaining(last, 3000));
        QTest::qWait(400);  // anything after the last level would show now
        const QList<QByteArray> lines = f.peer->received().split('\r');
        // Each line ends in a carriage return, so splitting leaves one empty element at the end.
        // An incomplete last line would show here.
        QCOMPARE(lines.last(), QByteArray());
        qInfo("%lld MV lines; slowest answer %lld ms, property read answered in %lld ms",
              qlonglong(lines.size() - 1), qlonglong(slowestMs), qlonglong(readMs));
        QCOMPARE(unanswered.load(), 0);
        // The 20 calls may lead to at most four commands. The size is reduced by one for the empty
        // last element.
        QVERIFY2(lines.size() - 1 <= 4, f.peer->received().constData());
        QCOMPARE(lines.at(lines.size() - 2) + '\r', last);
        // Each line a level the slider passed through, in the slider's order.
        int previous = -1;
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            QVERIFY2(lines[i].startsWith("MV"), lines[i].constData());
            const int level = lines[i].mid(2).toInt();
            // Strictly rising levels rule out repeated and reordered ones, and the range 20 to 39
            // rules out levels that the slider did not send.
            QVERIFY(level > previous && level >= FirstLevel && level < FirstLevel + Calls);
            previous = level;
        }
        QVERIFY2(slowestMs < 300, QByteArray::number(qlonglong(slowestMs)).constData());
        QVERIFY(f.boxes.boxes.isEmpty());
    }

    // Without a live link (never connected, or lost) the calls that would send are refused:
    // nothing on the wire, no box, one log line each; CanControl stays true, the rest go false.
    void callsAreRefusedWithoutALink_data() {
        QTest::addColumn<bool>("everConnected");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("logName");
        // Two link states with six methods and one volume change each, 14 rows in all. Only the
        // Set rows have a log name that differs from the method.
        for (const bool connected : {false, true}) {
            const char* when = connected ? "link lost" : "never connected";
            for (const char* method : {"Play", "PlayPause", "Pause", "Stop", "Next", "Previous"}) {
                QTest::addRow("%s, %s", when, method) << connected << method << method;
            }
            QTest::addRow("%s, Set Volume", when) << connected << "Set"
                                                  << "Volume";
        }
    }

    void callsAreRefusedWithoutALink() {
        QFETCH(bool, everConnected);
        QFETCH(QString, method);
        QFETCH(QString, logName);

        MprisFixture f;
        // ready() is not used here because it would connect; these rows need the service on the
        // bus without a link.
        QTRY_VERIFY(f.service->isRegistered());
        ChangeRecorder recorder;
        QVERIFY(recorder.ok);
        if (everConnected) {
            QVERIFY(f.connectAndHoldTimer());
            f.deliver("SIUSB\r");
            QVERIFY(f.pressPlay());
            // The flag must have been signalled as true first, so that the false awaited after the
            // loss is a change.
            QTRY_COMPARE(recorder.latest(QStringLiteral("CanGoNext")), QVariant(true));
            QTRY_COMPARE(recorder.latest(QStringLiteral("PlaybackStatus")).toString(),
                         QStringLiteral("Playing"));
            f.loseTheLink();
            QTRY_COMPARE(recorder.latest(QStringLiteral("PlaybackStatus")).toString(),
                         QStringLiteral("Stopped"));
            for (const char* name : {"CanPlay", "CanPause", "CanGoNext", "CanGoPrevious"}) {
                QTRY_COMPARE(recorder.latest(QLatin1String(name)), QVariant(false));
            }
        } else {
            // Handed straight to the state, because there is no link over which the line could
            // arrive.
            f.state().HandleSI("SIUSB");  // the transport buttons as a known source leaves them
            // The first signal shows that the service has taken up the new source, so the check
            // for flags wrongly set to true comes after its reaction.
            QTRY_VERIFY(!recorder.signals_.isEmpty());  // the source's name in the metadata
            for (const char* name : {"CanPlay", "CanPause", "CanGoNext", "CanGoPrevious"}) {
                // No signal for the flag is as good as false here, so the value is only compared
                // against true.
                QVERIFY2(recorder.latest(QLatin1String(name)) != QVariant(true), name);
            }
        }
        // The button is enabled, so the refusal below comes from the missing link and not from a
        // disabled button.
        QVERIFY(f.form->ui.btnNext->isEnabled());
        const QVariantMap player = allProperties(Player);
        for (const char* name : {"CanPlay", "CanPause", "CanGoNext", "CanGoPrevious"}) {
            QVERIFY2(!player.value(QLatin1String(name)).toBool(), name);
        }
        QCOMPARE(player.value(QStringLiteral("CanControl")), QVariant(true));
        QCOMPARE(player.value(QStringLiteral("PlaybackStatus")).toString(),
                 QStringLiteral("Stopped"));
        // Emptied so that the exact comparison covers this call alone.
        f.debugForm->ui.Msgs->clear();

        const QDBusMessage reply =
            method == QLatin1String("Set") ? setVolume(0.5) : call(Player, method);
        // A refusal is not a D-Bus error; the caller gets a normal reply.
        QVERIFY(answered(reply));
        QTest::qWait(350);
        // Comparing the whole log proves that there is exactly one line. For Set it reads "Media
        // controls: Volume refused, not connected".
        QCOMPARE(
            f.logLines(),
            QStringList{QStringLiteral("Media controls: %1 refused, not connected").arg(logName)});
        QVERIFY(f.boxes.boxes.isEmpty());
        QCOMPARE(f.peer->received(), QByteArray());
        QCOMPARE(playerProperty(QStringLiteral("PlaybackStatus")).toString(),
                 QStringLiteral("Stopped"));
    }

    // The link looks up but the receiver has gone: a desktop call whose command cannot be sent
    // logs the failure; the same press in the window still shows the send-error box.
    void aFailedSendFromTheDesktopOpensNoBox() {
        MprisFixture f;
        QVERIFY(f.ready());
        f.deliver("SIUSB\r");
        f.peer->closeNewest();  // no read tick has seen it yet
        QTest::qWait(50);

        QVERIFY(answered(call(Player, QStringLiteral("Previous"))));  // four commands
        // At least one failure is asked for and no exact number, because TCP may still accept a
        // write after the other end has closed and report the error with a later one.
        QTRY_VERIFY_WITH_TIMEOUT(
            f.logLines().filter(QStringLiteral("Send socket error = ")).size() >= 1, 3000);
        // Leaves time for the rest of the four commands, so a box opened by a later failure would
        // be noticed too.
        QTest::qWait(500);
        QVERIFY(f.boxes.boxes.isEmpty());

        f.form->ui.btnStandby->click();
        QVERIFY(f.commandsDone());
        // Exactly one box, and it comes from the click, since none was there before it.
        QCOMPARE(f.boxes.texts().size(), 1);
        QVERIFY(f.boxes.texts().first().startsWith(QStringLiteral("Send socket error = ")));
    }

    void propertiesFollowTheStatusLines() {
        MprisFixture f;
        QVERIFY(f.ready());
        // Both lines arrive in one delivery, and the snapshot below must show the effect of each.
        f.deliver("SICD\rMV50\r");
        QVariantMap player = allProperties(Player);
        for (const char* name : {"CanPlay", "CanPause", "CanGoNext", "CanGoPrevious"}) {
            QVERIFY2(player.value(QLatin1String(name)).toBool(), name);
        }
        QCOMPARE(player.value(QStringLiteral("Volume")).toDouble(), 50 / 98.0);
        // The level with its half step; the older models' minimum is silence.
        f.deliver("MV445\r");
        // Three digits carry a half step: 445 is level 44.5.
        QCOMPARE(playerProperty(QStringLiteral("Volume")).toDouble(), 44.5 / 98.0);
        f.deliver("MV99\r");
        QCOMPARE(playerProperty(QStringLiteral("Volume")).toDouble(), 0.0);
        QVariantMap metadata = toMap(player.value(QStringLiteral("Metadata")));
        // Taken from the snapshot after SICD. With no track known, the source name serves as title
        // and album alike.
        QCOMPARE(metadata.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("CD"));
        QCOMPARE(metadata.value(QStringLiteral("xesam:album")).toString(), QStringLiteral("CD"));

        // The disc's track in panel 2 becomes the title.
        f.deliver("BDSTATUS ABCDEFGHIJK0012XYZ0345\r");
        metadata = toMap(playerProperty(QStringLiteral("Metadata")));
        // The digits 0012 in the status line become the title, while the album keeps the source
        // name.
        QCOMPARE(metadata.value(QStringLiteral("xesam:title")).toString(),
                 QStringLiteral("TRACK 0012"));
        QCOMPARE(metadata.value(QStringLiteral("xesam:album")).toString(), QStringLiteral("CD"));

        // PLAY pressed in the window: playing until STOP.
        f.form->ui.btnPlay->click();
        QVERIFY(f.commandsDone());
        QCOMPARE(playerProperty(QStringLiteral("PlaybackStatus")).toString(),
                 QStringLiteral("Playing"));
        f.form->ui.btnStop->click();
        QVERIFY(f.commandsDone());
        QCOMPARE(playerProperty(QStringLiteral("PlaybackStatus")).toString(),
                 QStringLiteral("Stopped"));
    }

    // Volume is the level on the receiver's 0 to 98 scale, never above 1.0; the older models'
    // minimum (99 and 99.5) is silence.
    void volumeReadsTheLevel_data() {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<double>("volume");
        QTest::newRow("MV50") << QByteArray("MV50\r") << 50 / 98.0;
        QTest::newRow("MV445") << QByteArray("MV445\r") << 44.5 / 98.0;
        // A level of 50 comes first in the rows for silence. The property reads 0.0 before a level
        // is known, so without it an ignored line would pass.
        QTest::newRow("MV00") << QByteArray("MV50\rMV00\r") << 0.0;
        QTest::newRow("MV99") << QByteArray("MV50\rMV99\r") << 0.0;
        QTest::newRow("MV995") << QByteArray("MV50\rMV995\r") << 0.0;
        QTest::newRow("MV98") << QByteArray("MV98\r") << 1.0;
        // Level 98.5 would give about 1.005, so the property is limited to 1.0.
        QTest::newRow("MV985") << QByteArray("MV985\r") << 1.0;
    }
    void volumeReadsTheLevel() {
        QFETCH(QByteArray, lines);
        QFETCH(double, volume);
        MprisFixture f;
        QVERIFY(f.ready());
        f.deliver(lines);
        QCOMPARE(playerProperty(QStringLiteral("Volume")).toDouble(), volume);
    }

    void changesAreSignalled() {
        MprisFixture f;
        QVERIFY(f.ready());
        ChangeRecorder recorder;
        QVERIFY(recorder.ok);

        f.deliver("SICD\r");
        // Signals travel over the bus and arrive after deliver returns, so each one is waited for.
        QTRY_COMPARE(recorder.latest(QStringLiteral("CanPlay")), QVariant(true));
        QTRY_COMPARE(recorder.latest(QStringLiteral("CanPause")), QVariant(true));
        QTRY_COMPARE(recorder.latest(QStringLiteral("CanGoNext")), QVariant(true));
        QTRY_COMPARE(recorder.latest(QStringLiteral("CanGoPrevious")), QVariant(true));
        QTRY_COMPARE(toMap(recorder.latest(QStringLiteral("Metadata")))
                         .value(QStringLiteral("xesam:album"))
                         .toString(),
                     QStringLiteral("CD"));

        f.deliver("MV37\r");
        QTRY_COMPARE(recorder.latest(QStringLiteral("Volume")).toDouble(), 37 / 98.0);
        // A half step is a change the bar does not show.
        f.deliver("MV375\r");
        // The property moves to 37.5 / 98 while the bar stays at 37, so the signal cannot depend
        // on the bar's value alone.
        QTRY_COMPARE(recorder.latest(QStringLiteral("Volume")).toDouble(), 37.5 / 98.0);
        QCOMPARE(f.form->ui.pbVolume->value(), 37);

        f.deliver("BDSTATUS ABCDEFGHIJK0003XYZ0110\r");
        QTRY_COMPARE(toMap(recorder.latest(QStringLiteral("Metadata")))
                         .value(QStringLiteral("xesam:title"))
                         .toString(),
                     QStringLiteral("TRACK 0003"));

        // PLAY clicked in the window, then Stop from the bus.
        f.form->ui.btnPlay->click();
        QTRY_COMPARE(recorder.latest(QStringLiteral("PlaybackStatus")).toString(),
                     QStringLiteral("Playing"));
        // The status was set by a click and is ended from the bus, so both ways in must share one
        // state.
        QVERIFY(answered(call(Player, QStringLiteral("Stop"))));
        QTRY_COMPARE(recorder.latest(QStringLiteral("PlaybackStatus")).toString(),
                     QStringLiteral("Stopped"));

        // A source button empties the panels.
        f.form->ui.btnFM->click();
        // An empty album and a missing one both read as an empty string here.
        QTRY_COMPARE(toMap(recorder.latest(QStringLiteral("Metadata")))
                         .value(QStringLiteral("xesam:album"))
                         .toString(),
                     QString());
        // The tuner's source line disables the transport buttons and writes no panel.
        f.deliver("SITUNER\r");
        QTRY_COMPARE(recorder.latest(QStringLiteral("CanPlay")), QVariant(false));
        QTRY_COMPARE(recorder.latest(QStringLiteral("CanGoPrevious")), QVariant(false));

        // A status line that changes nothing shown sends no signal.
        QTest::qWait(100);
        // Counted after a pause, so that late signals from the steps above are already in. The
        // repeated MV375 is the current level and must leave the count as it is.
        const qsizetype count = recorder.signals_.size();
        f.deliver("MV375\r");
        QTest::qWait(200);
        QCOMPARE(recorder.signals_.size(), count);
    }

    // An input the user renamed on the receiver is named so on the desktop; the window's status
    // bar keeps the receiver's word, and a band stays a band.
    void inputNamesInTheMetadata() {
        MprisFixture f;
        QVERIFY(f.ready());
        ChangeRecorder recorder;
        QVERIFY(recorder.ok);
        // The names come before the source line, so they are known when SAT/CBL becomes the
        // source.
        f.deliver("SSFUNSAT/CBL Sky Q\rSSFUNCD Disc Player\rSSFUN END\rSISAT/CBL\r");
        QVariantMap metadata = toMap(playerProperty(QStringLiteral("Metadata")));
        QCOMPARE(metadata.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("Sky Q"));
        QCOMPARE(metadata.value(QStringLiteral("xesam:album")).toString(), QStringLiteral("Sky Q"));
        QCOMPARE(f.form->ui.StatusPanel0->text(), QStringLiteral("SAT/CBL"));

        // A new name from the receiver reaches the desktop.
        f.deliver("SSFUNSAT/CBL Sky Q Box\rSSFUN END\r");
        // No source line follows the new name, so the rename itself has to update the metadata.
        QTRY_COMPARE(toMap(recorder.latest(QStringLiteral("Metadata")))
                         .value(QStringLiteral("xesam:album"))
                         .toString(),
                     QStringLiteral("Sky Q Box"));

        f.form->ui.btnFM->click();
        QVERIFY(f.commandsDone());
        f.deliver("SITUNER\rTMANFM\r");
        metadata = toMap(playerProperty(QStringLiteral("Metadata")));
        // For the tuner the album equals the text in the status bar. The check for text that is
        // not empty follows because two empty strings would match as well.
        QCOMPARE(metadata.value(QStringLiteral("xesam:album")).toString(),
                 f.form->ui.StatusPanel0->text());
        QVERIFY(!f.form->ui.StatusPanel0->text().isEmpty());
    }

    void callsAreAnsweredBeforeTheHandlerRuns() {
        MprisFixture f;
        QVERIFY(f.ready());
        f.deliver("SIUSB\r");
        const QByteArray previous = "NS9C\rNS9E\rNS9E\rNS9A\r";  // four commands, 100 ms each

        // A client of its own on the bus; its answer is taken as soon as it comes.
        const QString name = QStringLiteral("mpris-test-caller");
        // -1 means that no reply has come yet; 0 is a valid result, as the reply may come before
        // the first byte.
        qsizetype bytesAtReply = -1;
        bool replied = false;
        {
            QDBusConnection connection =
                QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
            const QDBusPendingCall pending = connection.asyncCall(
                QDBusMessage::createMethodCall(Service, Path, Player, QStringLiteral("Previous")),
                5000);
            QDBusPendingCallWatcher watcher(pending);
            // Runs in the event loop when the reply arrives, and so records how much had been sent
            // at that moment.
            connect(&watcher, &QDBusPendingCallWatcher::finished, this, [&] {
                bytesAtReply = f.peer->received().size();
                replied = !pending.isError();
            });
            QTRY_VERIFY(bytesAtReply >= 0);
        }
        QDBusConnection::disconnectFromBus(name);
        QVERIFY(replied);
        // The four commands are 20 bytes in all. If the reply came after the handler had finished,
        // all 20 would already be there.
        QVERIFY2(bytesAtReply < previous.size(), "the answer waited for the handler");
        // The early reply must not cut the work short: the full sequence still has to follow.
        QCOMPARE(f.wireAfter(previous), previous);
    }

    void aDialogBlocksCallsLikeClicks() {
        MprisFixture f;
        QVERIFY(f.ready());
        f.deliver("SICD\r");
        {
            QDialog dialog(f.form);
            dialog.setModal(true);
            dialog.show();
            // The calls must find the dialog already active as modal, or they would act on the
            // window.
            QTRY_COMPARE(QApplication::activeModalWidget(), &dialog);
            QVERIFY(answered(call(Player, QStringLiteral("Play"))));
            QVERIFY(answered(setVolume(0.3)));
            QVERIFY(answered(call(Root, QStringLiteral("Quit"))));
            // Play and the volume change were answered but must send nothing, and Quit must leave
            // the window open.
            QCOMPARE(f.wireAfter(QByteArray()), QByteArray());
            QVERIFY(f.form->isVisible());
        }
        QVERIFY(answered(call(Player, QStringLiteral("Play"))));
        // Exactly one BDPLAY: the Play made during the dialog was dropped, not kept for later.
        QCOMPARE(f.wireAfter("BDPLAY\r"), QByteArray("BDPLAY\r"));
    }

    void raiseShowsTheWindow() {
        MprisFixture f;
        // Raise needs no link, so the test waits for the bus name only.
        QTRY_VERIFY(f.service->isRegistered());
        f.form->showMinimized();
        QTRY_VERIFY(f.form->isMinimized());
        QVERIFY(answered(call(Root, QStringLiteral("Raise"))));
        QTRY_VERIFY(!f.form->isMinimized());
        QVERIFY(f.form->isVisible());

        // Hidden is a different state from minimized, and Raise has to bring the window back from
        // both.
        f.form->hide();
        QVERIFY(answered(call(Root, QStringLiteral("Raise"))));
        QTRY_VERIFY(f.form->isVisible());
    }

    void quitClosesLikeTheCloseButton() {
        MprisFixture f;
        QVERIFY(f.ready());
        // A recognisable address that was not used for connecting, so finding it in the settings
        // shows that closing saved the field.
        f.form->ui.edIPAddr->setText(QStringLiteral("127.0.0.9"));
        // Created before the call so that the signal cannot be missed.
        QSignalSpy closed(f.form, &TForm1::mainWindowClosed);

        QVERIFY(answered(call(Root, QStringLiteral("Quit"))));
        QTRY_COMPARE(closed.count(), 1);
        QVERIFY(!f.form->isVisible());
        // Closing must also end the connection to the receiver, which the peer sees as the end of
        // its input.
        QVERIFY(f.peer->waitForEndOfFile(0));
        QFile settings(f.folder.filePath(QStringLiteral("merido.ini")));
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QVERIFY(settings.readAll().contains("IP_Address=127.0.0.9"));
    }
};

int main(int argc, char* argv[]) {
    // Declared before the application object, so it is also destroyed after it and the bus
    // outlives the application's connections.
    PrivateSessionBus bus;  // before the application object: every connection finds it
    // The bus above serves each test, so the fixture must not start another one.
    FormFixture::startPrivateBus = false;
    if (!bus.isRunning()) {
        qCritical("cannot start dbus-daemon --session (package dbus-daemon)");
        // Without a bus these tests cannot run, so the program ends with a failure code before a
        // test starts.
        return 1;
    }
    QApplication app(argc, argv);
    TestMprisService test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mprisservice.moc"
