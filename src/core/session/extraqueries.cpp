#include "extraqueries.h"

#include "commands.h"

namespace {

// In the order they are asked, one per report.
constexpr std::array<QLatin1StringView, ReceiverState::ReportCount> Queries{
    cmd::QuerySoundMode, cmd::QuerySleep,      cmd::Zone2.query,     cmd::Zone2.queryMute,
    cmd::Zone3.query,    cmd::Zone3.queryMute, cmd::QueryInputNames, cmd::QueryInputUse};

}  // namespace

QLatin1StringView ExtraQueries::take(const ReceiverState& state) {
    const bool sourceKnown =
        state.currentSource() != srcUndefined || state.sourceLineSinceConnect();
    if (!sourceKnown || state.needVolume() || state.muteState() == 0) {
        return {};
    }
    for (int step = 1; step <= ReceiverState::ReportCount; ++step) {
        const int report = (last_ + step) % ReceiverState::ReportCount;
        if (!state.reported(ReceiverState::Report(report)) && sent_[report] < MaxUnanswered) {
            last_ = report;
            ++sent_[report];
            return Queries[report];
        }
    }
    return {};
}

void ExtraQueries::restart() {
    sent_.fill(0);
    last_ = ReceiverState::ReportCount - 1;
}

bool ExtraQueries::givenUp(ReceiverState::Report report, const ReceiverState& state) const {
    return !state.reported(report) && sent_[report] >= MaxUnanswered;
}
