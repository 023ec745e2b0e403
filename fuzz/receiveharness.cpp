/*
 * Checks that the receiver's state does not depend on how its bytes were cut into reads. The first
 * three input bytes choose the read plan, the starting state and the seed; the rest is the stream.
 * Two receivers with the same start get that stream, one in pieces and one whole, and a snapshot
 * of each is taken. The pieces' snapshot must be a possible state, and both snapshots must be
 * equal. Everything run works with is local to the call, so an input gives the same result
 * whatever ran before it.
 */
#include "receiveharness.h"

#include "lineframer.h"
#include "receiverstate.h"
#include "referencereading.h"
#include "responseparse.h"
#include "source.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <array>

namespace {

using reference::printable;

// Byte 0 of the input.
enum ReadPlan : quint8 {
    LargestReadMask = 0x03,  // index into kLargestRead
    FloodMask = 0xE0,        // all three set: a run of about the longest line kept inserted
};
// Indexed by the two bits of LargestReadMask, so it needs exactly four entries. The first one asks
// for reads of a single byte.
constexpr qsizetype kLargestRead[] = {1, 16, 512, 16384};
constexpr qsizetype kMostReads = 1024;  // bounds the reads, and so the time, of one input
const QLatin1StringView kDroppedNote("(over-long line dropped)");

// Byte 1 of the input: where the receiver's state stands when the bytes begin to arrive.
struct StartState {
    TSource source;
    qint32 muteState;
    bool needNSE;
    bool needVolume;

    // The remainders fold surplus bit patterns back into range: a source of 9 becomes 0 and a mute
    // state of 3 becomes 0. The byte 0xD5 gives source 5, mute state 1 and both flags set.
    explicit StartState(quint8 bits)
        : source(TSource((bits & 0x0F) % 9)),
          muteState(((bits >> 4) & 0x03) % 3),
          needNSE(bits & 0x40),
          needVolume(bits & 0x80) {}
};

bool isBand(TSource source) {
    return source == srcAM || source == srcFM || source == srcDAB;
}

// Byte 2 of the input seeds the read sizes.
class ReadSizes {
public:
    // The sizes follow from the seed alone, so a failing input fails the same way again. The added
    // 1 keeps a seed of 0 from starting at 0.
    explicit ReadSizes(quint8 seed) : state_(seed * 2654435761u + 1) {}
    qsizetype next(qsizetype largest) {
        state_ = state_ * 1103515245u + 12345u;
        // Drops the lowest 8 bits, which repeat after few steps in a generator of this kind. The
        // result runs from 1 to largest and is never 0, so the reading loop moves on.
        return 1 + qsizetype((state_ >> 8) % quint32(largest));
    }

private:
    quint32 state_;
};

// Everything the received bytes may change.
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
    QString connectStatus;
    bool transport = false;
    bool tuning = false;
    QByteArray pending;
    bool discarding = false;
    QStringList logged;  // received lines and dropped ones, as the log shows them
    // The receiver's state beyond the designed window's: the master level in dB, the volume
    // limit, the sound mode, the sleep timer, zones 2 and 3's power, level and source.
    QStringList extras;

    // Compares all members, so a new one is covered without further work here, but it also needs a
    // line in describeDifference or its difference is reported without a text.
    bool operator==(const Snapshot&) const = default;
};

Snapshot takeSnapshot(const ReceiverState& state, const LineFramer& framer,
                      const QStringList& logged) {
    Snapshot s;
    s.source = int(state.currentSource());
    s.muteState = state.muteState();
    s.needVolume = state.needVolume();
    s.needBDStatus = state.needBDStatus();
    s.needNSE = state.needNSE();
    s.rows = state.nseLines();
    s.items = state.displayPage();
    for (int i = 0; i < 3; ++i) {
        s.panels[i] = state.statusText(i);
    }
    s.volume = state.volumeBarPosition();
    s.connectStatus = state.connectCaption();
    s.transport = state.transportPossible();
    s.tuning = state.tuningPossible();
    s.pending = framer.pending();
    s.discarding = framer.isDiscarding();
    s.logged = logged;
    // checkReachable picks entries by position: 0 is the master level, 1 the limit, 2 the sound
    // mode, 3 the sleep timer, and from 4 on come three per zone. Inserting an entry shifts those
    // numbers.
    s.extras << state.masterVolumeText() << state.volumeLimitText() << state.soundModeText()
             << state.sleepTimerText();
    for (int zone = ReceiverState::FirstZone; zone <= ReceiverState::LastZone; ++zone) {
        s.extras << state.zone(zone).powerText() << state.zone(zone).volumeText()
                 << state.zone(zone).sourceText();
    }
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
        // A filled slot keeps its whole line, with its own number as the fourth character: slot 3
        // may hold "NSE3Title" but not "NSE4Title". The size test comes first because first(3) and
        // row[3] need those characters.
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
    // mid(4) takes off "NSE8", leaving the text that the list must show in its last row.
    if (s.items.size() == 9 && s.items[8] != s.rows[8].mid(4)) {
        problems << QStringLiteral("the display list's last row %1 is not slot 8 %2")
                        .arg(printable(s.items[8]), printable(s.rows[8]));
    }
    if (s.volume < 0 || s.volume > 100) {
        problems << QStringLiteral("volume bar at %1").arg(s.volume);
    }
    // While an over-long line is being discarded, nothing of it may be kept.
    if (s.pending.size() > LineFramer::MaxLineLength || s.pending.contains('\r') ||
        (s.discarding && !s.pending.isEmpty())) {
        problems << QStringLiteral("partial line of %1 bytes (discarding %2)")
                        .arg(s.pending.size())
                        .arg(s.discarding);
    }
    if (s.transport && s.tuning) {
        problems << QStringLiteral("transport and band steps both possible");
    }
    // A level reads "---" or a signed number of dB with one decimal; a quick select is no mode.
    static const QRegularExpression level(QStringLiteral(R"(^(---|[+-]?[0-9]+\.[0-9] dB)\z)"));
    // These are the master level, the limit and the first zone's level. The limit's text has 14
    // characters ahead of its level, which are cut off; an empty text passes.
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

// Names every part that differs with both values, pieces first. The needs and the buttons are
// named without values.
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
    note(a.transport != b.transport || a.tuning != b.tuning, "buttons", QString(), QString());
    note(a.pending != b.pending || a.discarding != b.discarding, "partial line",
         QString::fromLatin1(a.pending), QString::fromLatin1(b.pending));
    note(a.logged != b.logged, "log", a.logged.join(u'|'), b.logged.join(u'|'));
    note(a.extras != b.extras, "sound and zones", a.extras.join(u'|'), b.extras.join(u'|'));
    return d.join(QStringLiteral("; "));
}

// Handles one input's lines as a read of the link does: each line logged, then handled.
struct Receiver {
    ReceiverState state;
    LineFramer framer;
    QStringList logged;

    explicit Receiver(const StartState& start) {
        // The source is set by handling a line, so the state goes through its normal path. These
        // lines bypass the framer and do not appear in logged.
        switch (start.source) {
            case srcUndefined:
                break;
            case srcAM:
            case srcFM:
            case srcDAB:
                state.HandleResponse(start.source == srcAM   ? "TMANAM"
                                     : start.source == srcFM ? "TMANFM"
                                                             : "TMDA");
                break;
            case srcMServer:
                state.HandleResponse("SISERVER");
                break;
            default:
                state.HandleResponse("SI" + QByteArray(TSourceName[start.source]));
                break;
        }
        // Set after the line above, so nothing that handling it changes can replace the chosen
        // values.
        state.setMuteState(start.muteState);
        state.setNeedNSE(start.needNSE);
        state.setNeedVolume(start.needVolume);
    }

    void receive(const char* data, qsizetype size) {
        framer.feed(
            data, size,
            [this](const QByteArray& line) {
                // Only the log entry is cut at a NUL; the state gets the whole line. Logging comes
                // first, so the entry stands before anything the line causes.
                logged << QStringLiteral("<<< ") + response::toText(response::cutAtNul(line));
                state.HandleResponse(line);
            },
            [this] { logged << kDroppedNote; });
    }
};

}  // namespace

ReceiveHarness::ReceiveHarness() = default;
ReceiveHarness::~ReceiveHarness() = default;

QString ReceiveHarness::run(QByteArrayView input) {
    // A byte that is missing counts as 0, so inputs of fewer than three bytes still run, with an
    // empty stream.
    const quint8 plan = input.size() > 0 ? quint8(input[0]) : 0;
    const StartState start(input.size() > 1 ? quint8(input[1]) : 0);
    const quint8 seed = input.size() > 2 ? quint8(input[2]) : 0;
    QByteArray stream = input.size() > 3 ? input.sliced(3).toByteArray() : QByteArray();
    if ((plan & FloodMask) == FloodMask) {
        // A run without carriage returns in the middle, around the longest line that is kept.
        const qsizetype middle = stream.size() / 2;
        char fill = middle < stream.size() ? stream[middle] : 'X';
        // A carriage return as filler would break the run into many empty lines instead of one
        // long one.
        if (fill == '\r') {
            fill = 'X';
        }
        // The run is between 8 bytes shorter and 23 bytes longer than the limit, depending on the
        // seed. Bytes of the stream next to it belong to the same line and lengthen it further.
        stream.insert(middle, QByteArray(LineFramer::MaxLineLength - 8 + seed % 32, fill));
    }
    QStringList problems;

    // In reads of varying size.
    Receiver inPieces(start);
    ReadSizes sizes(seed);
    const qsizetype largest = kLargestRead[plan & LargestReadMask];
    // The stream's size divided by kMostReads, rounded up. For 5000 bytes this is 5, so even a
    // plan of single bytes reads 5 at a time and stays within 1024 reads.
    const qsizetype smallest = (stream.size() + kMostReads - 1) / kMostReads;
    for (qsizetype pos = 0; pos < stream.size();) {
        // The lower bound is applied first and the bytes left last, so the final read cannot run
        // past the end.
        const qsizetype size =
            std::min(std::max(sizes.next(largest), smallest), stream.size() - pos);
        inPieces.receive(stream.constData() + pos, size);
        pos += size;
    }
    const Snapshot pieces = takeSnapshot(inPieces.state, inPieces.framer, inPieces.logged);
    // Checking one snapshot is enough, since the other has to be equal to it.
    checkReachable(pieces, problems);

    // The same bytes in one piece.
    Receiver inOne(start);
    inOne.receive(stream.constData(), stream.size());
    const Snapshot onePiece = takeSnapshot(inOne.state, inOne.framer, inOne.logged);
    if (!(pieces == onePiece)) {
        problems << QStringLiteral("reads of up to %1 bytes and one piece differ: %2")
                        .arg(largest)
                        .arg(describeDifference(pieces, onePiece));
    }
    return problems.join(u'\n');
}
