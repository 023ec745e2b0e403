#include "receiveharness.h"

#include "debug.h"
#include "form1access.h"
#include "mainunit.h"
#include "referencereading.h"
#include "source.h"

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <array>

namespace {

using reference::printable;

// Byte 0 of the input.
enum ReadPlan : quint8 {
    LargestReadMask = 0x03,  // index into kLargestRead
    QueryTicks = 0x04,       // a query tick before every read tick
    HangUpAtEnd = 0x08,      // the receiver closes the connection after its last byte
    LogShown = 0x10,         // the diagnostic window records; otherwise it is paused
    FloodMask = 0xE0,        // all three set: a run of about the longest line kept inserted
};
constexpr qsizetype kLargestRead[] = {1, 16, 512, 16384};
constexpr qsizetype kMostReads = 1024;  // bounds the ticks, and so the time, of one input
const QLatin1StringView kDroppedNote("(over-long line dropped)");

// Byte 1 of the input: where the window stands when the bytes begin to arrive.
struct StartState {
    TSource source;
    qint32 muteState;
    bool needNSE;
    bool needVolume;

    explicit StartState(quint8 bits)
        : source(TSource((bits & 0x0F) % 9)),
          muteState(((bits >> 4) & 0x03) % 3),
          needNSE(bits & 0x40),
          needVolume(bits & 0x80) {}
};

bool isBand(TSource source) {
    return source == srcAM || source == srcFM || source == srcDAB;
}
bool isTransportSource(TSource source) {
    return source == srcCD || source == srcUSB || source == srcIRadio || source == srcMServer;
}

// Byte 2 of the input seeds the read sizes.
class ReadSizes {
public:
    explicit ReadSizes(quint8 seed) : state_(seed * 2654435761u + 1) {}
    qsizetype next(qsizetype largest) {
        state_ = state_ * 1103515245u + 12345u;
        return 1 + qsizetype((state_ >> 8) % quint32(largest));
    }

private:
    quint32 state_;
};

// Everything the receive path may change, as seen from outside the window.
struct Snapshot {
    int source = 0;
    qint32 muteState = 0;
    bool needVolume = false;
    bool needBDStatus = false;
    bool needNSE = false;
    std::array<QString, 9> rows;
    QStringList items;
    std::array<QString, 3> panels;
    int volume = 0;
    int volumeMinimum = 0;
    int volumeMaximum = 0;
    QString connectStatus;
    QList<bool> transportButtons;
    QList<bool> bandStepButtons;
    QByteArray pending;
    bool discarding = false;
    QStringList logged;  // log lines of received lines and dropped ones
    // The receiver's state beyond the window's: the volume bar's level in dB, the volume limit,
    // the sound mode, the sleep timer, zone 2's power, level and source.
    QStringList extras;

    bool operator==(const Snapshot&) const = default;
};

// The log without the read counts and the queries sent, which only the socket run has.
QStringList receivedPartOfLog(const TDebugForm& debugForm) {
    static const QRegularExpression count(QStringLiteral(R"(^-?[0-9]+\z)"));
    QStringList kept;
    for (const QString& line : debugForm.ui.Msgs->toPlainText().split(u'\n', Qt::SkipEmptyParts)) {
        // Sent lines, read counts and the window's report of a hang-up are not received text.
        if (!line.startsWith(QLatin1String(">>> ")) && !count.match(line).hasMatch() &&
            !line.startsWith(QLatin1String("Connection lost: "))) {
            kept << line;
        }
    }
    return kept;
}

Snapshot takeSnapshot(TForm1& form, const TDebugForm& debugForm, const LineFramer& framer) {
    Snapshot s;
    s.source = int(S::CurrentSource(form));
    s.muteState = S::MuteState(form);
    s.needVolume = S::NeedVolume(form);
    s.needBDStatus = S::NeedBDStatus(form);
    s.needNSE = S::NeedNSE(form);
    s.rows = S::NSELines(form);
    for (int i = 0; i < form.ui.lbNSE->count(); ++i) {
        s.items << form.ui.lbNSE->item(i)->text();
    }
    for (int i = 0; i < 3; ++i) {
        s.panels[i] = form.panelText(i);
    }
    s.volume = form.ui.pbVolume->value();
    s.volumeMinimum = form.ui.pbVolume->minimum();
    s.volumeMaximum = form.ui.pbVolume->maximum();
    s.connectStatus = form.ui.pnConnectStatus->text();
    for (const QWidget* button :
         {form.ui.btnNext, form.ui.btnPrev, form.ui.btnPlay, form.ui.btnStop, form.ui.btnRand}) {
        s.transportButtons << button->isEnabled();
    }
    s.bandStepButtons << form.ui.btnTuneUp->isEnabled() << form.ui.btnTuneDown->isEnabled();
    s.pending = framer.pending();
    s.discarding = framer.isDiscarding();
    s.logged = receivedPartOfLog(debugForm);
    const ReceiverExtras& extras = form.receiverExtras();
    s.extras << form.ui.pbVolume->toolTip() << extras.volumeLimitText() << extras.soundModeText()
             << extras.sleepTimerText() << extras.zone2PowerText() << extras.zone2VolumeText()
             << extras.zone2SourceText();
    return s;
}

// The state after any sequence of received lines: what the window holds must be possible.
void checkReachable(const Snapshot& s, QStringList& problems) {
    if (s.source < srcUndefined || s.source > srcMServer) {
        problems << QStringLiteral("source %1 is not a source").arg(s.source);
    }
    if (s.muteState < 0 || s.muteState > 2) {
        problems << QStringLiteral("mute state %1").arg(s.muteState);
    }
    for (int i = 0; i < 9; ++i) {
        const QString& row = s.rows[i];
        if (row.isEmpty()) {
            continue;
        }
        const bool wellFormed = row.size() >= 4 && row.first(3).toUpper() == QLatin1String("NSE") &&
                                row[3] == QChar(u'0' + i) && row.front().unicode() > 32 &&
                                row.back().unicode() > 32 && !row.contains(u'\0') &&
                                !row.contains(u'\r');
        if (!wellFormed) {
            problems << QStringLiteral("display slot %1 holds %2").arg(i).arg(printable(row));
        }
    }
    if (!s.items.isEmpty() && s.items.size() != 9) {
        problems << QStringLiteral("the display list holds %1 rows").arg(s.items.size());
    }
    if (s.items.size() == 9 && s.items[8] != s.rows[8].mid(4)) {
        problems << QStringLiteral("the display list's last row %1 is not slot 8 %2")
                        .arg(printable(s.items[8]), printable(s.rows[8]));
    }
    if (s.volumeMinimum != 0 || s.volumeMaximum != 100 || s.volume < 0 || s.volume > 100) {
        problems << QStringLiteral("volume bar at %1 in %2..%3")
                        .arg(s.volume)
                        .arg(s.volumeMinimum)
                        .arg(s.volumeMaximum);
    }
    if (s.pending.size() > LineFramer::MaxLineLength || s.pending.contains('\r') ||
        (s.discarding && !s.pending.isEmpty())) {
        problems << QStringLiteral("partial line of %1 bytes (discarding %2)")
                        .arg(s.pending.size())
                        .arg(s.discarding);
    }
    const bool transport = s.transportButtons.front();
    const bool bandStep = s.bandStepButtons.front();
    if (s.transportButtons.count(transport) != 5 || s.bandStepButtons.count(bandStep) != 2 ||
        (transport && bandStep)) {
        problems << QStringLiteral("transport and band-step buttons disagree");
    }
    // A level reads "---" or a signed number of dB with one decimal; a quick select is no mode.
    static const QRegularExpression level(QStringLiteral(R"(^(---|[+-]?[0-9]+\.[0-9] dB)\z)"));
    for (const QString& text : {s.extras[0], s.extras[1].mid(14), s.extras[5]}) {
        if (!text.isEmpty() && !level.match(text).hasMatch()) {
            problems << QStringLiteral("level shown as %1").arg(printable(text));
        }
    }
    if (s.extras[2].startsWith(QLatin1String("QUICK"), Qt::CaseInsensitive)) {
        problems << QStringLiteral("sound mode %1").arg(printable(s.extras[2]));
    }
    if (isBand(TSource(s.source)) && s.panels[0] != QLatin1String(TSourceName[s.source])) {
        problems << QStringLiteral("band %1 but panel 0 shows %2")
                        .arg(QLatin1String(TSourceName[s.source]), printable(s.panels[0]));
    }
}

QString describeDifference(const Snapshot& a, const Snapshot& b) {
    QStringList d;
    const auto note = [&](bool differs, const char* what, const QString& x, const QString& y) {
        if (differs) {
            d << QStringLiteral("%1: %2 / %3").arg(QLatin1String(what), printable(x), printable(y));
        }
    };
    note(a.source != b.source, "source", QString::number(a.source), QString::number(b.source));
    note(a.muteState != b.muteState, "mute", QString::number(a.muteState),
         QString::number(b.muteState));
    note(a.needVolume != b.needVolume || a.needBDStatus != b.needBDStatus || a.needNSE != b.needNSE,
         "needs", QString(), QString());
    for (int i = 0; i < 9; ++i) {
        note(a.rows[i] != b.rows[i], "display slot", a.rows[i], b.rows[i]);
    }
    note(a.items != b.items, "display list", a.items.join(u'|'), b.items.join(u'|'));
    for (int i = 0; i < 3; ++i) {
        note(a.panels[i] != b.panels[i], "panel", a.panels[i], b.panels[i]);
    }
    note(a.volume != b.volume, "volume", QString::number(a.volume), QString::number(b.volume));
    note(a.connectStatus != b.connectStatus, "connection panel", a.connectStatus, b.connectStatus);
    note(a.transportButtons != b.transportButtons || a.bandStepButtons != b.bandStepButtons,
         "buttons", QString(), QString());
    note(a.pending != b.pending || a.discarding != b.discarding, "partial line",
         QString::fromLatin1(a.pending), QString::fromLatin1(b.pending));
    note(a.logged != b.logged, "log", a.logged.join(u'|'), b.logged.join(u'|'));
    note(a.extras != b.extras, "sound and zone 2", a.extras.join(u'|'), b.extras.join(u'|'));
    return d.join(QStringLiteral("; "));
}

// A connected pair of local stream sockets: the window reads one end, the receiver's bytes go
// into the other.
class SocketPair {
public:
    SocketPair() {
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_) != 0) {
            fds_[0] = fds_[1] = -1;
            return;
        }
        // As on the receiver link: a read with nothing waiting gives up after 100 ms.
        const timeval timeout{0, 100 * 1000};
        ::setsockopt(fds_[0], SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    ~SocketPair() {
        for (int fd : fds_) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    SocketPair(const SocketPair&) = delete;
    SocketPair& operator=(const SocketPair&) = delete;

    bool isOpen() const { return fds_[0] >= 0; }
    int windowEnd() const { return fds_[0]; }
    void windowClosedItsEnd() { fds_[0] = -1; }

    bool send(const char* data, qsizetype size) {
        while (size > 0) {
            const ssize_t sent = ::send(fds_[1], data, size_t(size), MSG_NOSIGNAL);
            if (sent <= 0) {
                return false;
            }
            data += sent;
            size -= sent;
        }
        return true;
    }
    // Throws away the queries the window sent.
    void discardQueries() {
        char buffer[4096];
        while (::recv(fds_[1], buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
        }
    }
    int bytesWaitingForWindow() const {
        int waiting = 0;
        return ::ioctl(fds_[0], FIONREAD, &waiting) == 0 ? waiting : 0;
    }
    void hangUp() {
        ::close(fds_[1]);
        fds_[1] = -1;
    }

private:
    int fds_[2];
};

}  // namespace

ReceiveHarness::ReceiveHarness()
    : debugForm_(std::make_unique<TDebugForm>()), form_(std::make_unique<TForm1>()) {
    form_->setWindows(nullptr, debugForm_.get(), nullptr);
    form_->Timer->setEnabled(false);  // the harness runs the ticks itself
    // The log records only while its window is visible; it need not be drawn for that, and its
    // text box, hidden, keeps the text without laying it out and scrolling at every line.
    debugForm_->setAttribute(Qt::WA_DontShowOnScreen);
    debugForm_->show();
    debugForm_->ui.Msgs->hide();
}

ReceiveHarness::~ReceiveHarness() = default;

QString ReceiveHarness::run(QByteArrayView input) {
    const quint8 plan = input.size() > 0 ? quint8(input[0]) : 0;
    const StartState start(input.size() > 1 ? quint8(input[1]) : 0);
    const quint8 seed = input.size() > 2 ? quint8(input[2]) : 0;
    QByteArray stream = input.size() > 3 ? input.sliced(3).toByteArray() : QByteArray();
    if ((plan & FloodMask) == FloodMask) {
        // A run without carriage returns in the middle, around the longest line the window keeps.
        const qsizetype middle = stream.size() / 2;
        char fill = middle < stream.size() ? stream[middle] : 'X';
        if (fill == '\r') {
            fill = 'X';
        }
        stream.insert(middle, QByteArray(LineFramer::MaxLineLength - 8 + seed % 32, fill));
    }
    TForm1& form = *form_;

    const auto reset = [&] {
        S::CurrentSource(form) = start.source;
        S::MuteState(form) = start.muteState;
        S::NeedNSE(form) = start.needNSE;
        S::NeedVolume(form) = start.needVolume;
        S::NeedBDStatus(form) = start.source == srcCD;
        S::NSELines(form).fill(QString());
        S::RxLine(form) = LineFramer();
        S::InTimer(form) = false;
        S::PollAllowed(form) = true;
        form.Timer->Tag = 0;
        form.ui.lbNSE->clear();
        form.setPanelText(
            0, isBand(start.source) ? QLatin1String(TSourceName[start.source]) : QString());
        form.setPanelText(1, QString());
        form.setPanelText(2, QString());
        form.ui.pbVolume->setValue(form.ui.pbVolume->minimum());
        form.ui.pnConnectStatus->setText(QStringLiteral("CONNECTED"));
        S::linkUp(form) = true;          // as after a connect
        S::autoReconnect(form) = false;  // a lost link stays lost here
        const bool transport = isTransportSource(start.source);
        for (QWidget* button : {form.ui.btnNext, form.ui.btnPrev, form.ui.btnPlay, form.ui.btnStop,
                                form.ui.btnRand}) {
            button->setEnabled(transport);
        }
        const bool tuner = start.source == srcTuner || isBand(start.source);
        form.ui.btnTuneUp->setEnabled(tuner);
        form.ui.btnTuneDown->setEnabled(tuner);
        debugForm_->ui.Msgs->clear();
        debugForm_->ui.cbPause->setChecked(!(plan & LogShown));
        form.receiverExtras().reset();
    };
    QStringList problems;

    // Over the socket, in reads of varying size.
    reset();
    qsizetype reads = 0;
    {
        SocketPair link;
        if (!link.isOpen()) {
            return QStringLiteral("no socket pair");
        }
        S::Sock(form) = link.windowEnd();
        const auto tick = [&](int phase) {
            S::PollAllowed(form) = true;
            form.Timer->Tag = phase;
            form.TimerTimer();
        };
        ReadSizes sizes(seed);
        const qsizetype largest = kLargestRead[plan & LargestReadMask];
        const qsizetype smallest = (stream.size() + kMostReads - 1) / kMostReads;
        for (qsizetype pos = 0; pos < stream.size();) {
            const qsizetype size =
                std::min(std::max(sizes.next(largest), smallest), stream.size() - pos);
            if (plan & QueryTicks) {
                tick(0);
                link.discardQueries();
            }
            if (!link.send(stream.constData() + pos, size)) {
                S::Sock(form) = -1;
                return QStringLiteral("could not write to the socket pair");
            }
            pos += size;
            tick(1);
            ++reads;
        }
        // A read takes at most the receive buffer's size; later ticks take the rest.
        for (int extra = 0; link.bytesWaitingForWindow() > 0 && extra < 64; ++extra) {
            tick(1);
            ++reads;
        }
        if (link.bytesWaitingForWindow() > 0) {
            problems << QStringLiteral("bytes left unread on the socket");
        }
        if (plan & HangUpAtEnd) {
            link.hangUp();
            tick(1);
            if (S::Sock(form) < 0) {
                link.windowClosedItsEnd();  // the window let the hung-up connection go
            }
        }
        S::Sock(form) = -1;
    }
    if (form.Timer->Tag != 0 || S::InTimer(form)) {
        problems << QStringLiteral("tick phase %1 and InTimer %2 after a read tick")
                        .arg(form.Timer->Tag)
                        .arg(S::InTimer(form));
    }
    const Snapshot overSocket = takeSnapshot(form, *debugForm_, S::RxLine(form));
    if ((plan & LogShown) && !stream.contains('\n')) {
        // Every read tick logs its count; together they are every byte sent.
        static const QRegularExpression count(QStringLiteral(R"(^-?[0-9]+\z)"));
        qint64 total = 0;
        qsizetype counts = 0;
        for (const QString& line : debugForm_->ui.Msgs->toPlainText().split(u'\n')) {
            if (count.match(line).hasMatch()) {
                total += line.toLongLong();
                ++counts;
            }
        }
        const qsizetype ticks = reads + ((plan & HangUpAtEnd) ? 1 : 0);
        if (total != stream.size() || counts != ticks) {
            problems << QStringLiteral(
                            "%1 read counts logged adding up to %2; %3 reads of %4 bytes")
                            .arg(counts)
                            .arg(total)
                            .arg(ticks)
                            .arg(stream.size());
        }
    }
    checkReachable(overSocket, problems);
    if ((plan & HangUpAtEnd) && overSocket.connectStatus != QLatin1String("NOT CONNECTED")) {
        problems << QStringLiteral("after the receiver hung up the connection panel shows %1")
                        .arg(printable(overSocket.connectStatus));
    }

    // The same bytes cut in one piece and handled directly.
    reset();
    LineFramer whole;
    whole.feed(
        stream.constData(), stream.size(),
        [&](const QByteArray& line) { form.HandleResponse(line); },
        [&] { form.LogMessage(kDroppedNote); });
    Snapshot inOnePiece = takeSnapshot(form, *debugForm_, whole);
    if (plan & HangUpAtEnd) {
        inOnePiece.connectStatus = overSocket.connectStatus;
    }
    if (!(overSocket == inOnePiece)) {
        problems << QStringLiteral("reads of up to %1 bytes and one piece differ: %2")
                        .arg(kLargestRead[plan & LargestReadMask])
                        .arg(describeDifference(overSocket, inOnePiece));
    }
    return problems.join(u'\n');
}
