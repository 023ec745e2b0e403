// The poll cycle: query ticks and read ticks alternate every 300 ms.
#include "commands.h"
#include "mainunit.h"
#include "receiversocket.h"
#include "responseparse.h"

void TForm1::TimerTimer() {
    InTimer = true;
    // A tick that starts while another is still dispatching lines further down the stack only
    // flips the phase and clears InTimer; that is what lets a waiting command send go ahead.
    const bool nested = timerDepth_ > 0;
    ++timerDepth_;
    if (PollAllowed && !nested) {
        if (Timer->Tag != 0) {
            readTick();
        } else {
            queryTick();
        }
    }
    Timer->Tag = (Timer->Tag + 1) % 2;
    --timerDepth_;
    InTimer = false;
}

void TForm1::readTick() {
    const qint64 count = rsock::receive(Sock, RxBuffer.data(), RxBuffer.size());
    LogMessage(QString::number(count));
    if (rsock::readEndsLink(count, rsock::lastError())) {
        endLink(count == 0 ? 0 : rsock::lastError());
        return;
    }
    if (count < 0) {
        return;  // the 100 ms time-out: nothing arrived
    }
    RxLine.feed(
        RxBuffer.constData(), count,
        [this](const QByteArray& line) {
            try {
                HandleResponse(line);
            } catch (...) {
                // A line that cannot be handled is dropped; the rest of the read goes on.
            }
        },
        [this] { LogMessage(QStringLiteral("(over-long line dropped)")); });
}

void TForm1::queryTick() {
    // Every condition is read before the first query goes out; the tick changes none of them.
    const ReceiverState& s = state_;
    const TSource source = s.currentSource();
    const bool networkSource = source == srcUSB || source == srcMServer;
    const struct {
        QLatin1StringView query;
        bool due;
    } queries[] = {
        {cmd::QuerySource, source == srcUndefined},
        {cmd::QueryDisc, s.needBDStatus()},
        {cmd::QueryVolume, s.needVolume()},
        {cmd::QueryMute, s.muteState() == 0},
        {cmd::QueryBand, source == srcAM || source == srcFM},
        {cmd::QueryDabText, source == srcDAB},
        {cmd::DisplayRows, s.needNSE() && networkSource},
        {cmd::QueryFrequency, source == srcTuner},
    };
    for (const auto& query : queries) {
        if (query.due && Sock >= 0) {  // a lost link ends the tick
            SendQuery(QByteArray(query.query.data(), query.query.size()) + '\r');
        }
    }
    // After the window's own queries, at most one about the receiver's other state.
    const QLatin1StringView extra = extraQueries_.take(state_);
    if (!extra.isEmpty()) {
        SendQuery(QByteArray(extra.data(), extra.size()) + '\r');
    }
}

void TForm1::SendQuery(const QByteArray& line) {
    const qint64 sent = rsock::sendAll(Sock, line);
    if (sent > 0) {
        LogMessage(QStringLiteral(">>> ") + response::toText(response::trimControl(line)));
        return;
    }
    const int error = rsock::lastError();
    LogMessage(QStringLiteral(">>> socket error : ") + QString::number(error));
    if (rsock::sendEndsLink(sent, error)) {
        endLink(error);
    }
}
