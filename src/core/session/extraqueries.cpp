#include "extraqueries.h"

#include "commands.h"

namespace {

// In the order they are asked, one per report. A report that one of two kinds of receiver gives
// has a second query, asked in turn with the first: a Marantz answers "MSSMART ?", not
// "MSQUICK ?"; some models report a dialogue enhancer instead of a dialogue level.
struct ReportQueries {
    QLatin1StringView first;
    QLatin1StringView second;
};
constexpr std::array<ReportQueries, ReceiverState::ReportCount> Queries{{
    {cmd::QuerySoundMode, {}},
    {cmd::QuerySleep, {}},
    {cmd::Zone2.query, {}},
    {cmd::Zone2.queryMute, {}},
    {cmd::Zone3.query, {}},
    {cmd::Zone3.queryMute, {}},
    {cmd::QueryInputNames, {}},
    {cmd::QueryInputUse, {}},
    {cmd::QueryQuickSelect, cmd::QuerySmartSelect},
    {cmd::QueryBass, {}},
    {cmd::QueryTreble, {}},
    {cmd::QueryToneControl, {}},
    {cmd::QueryDialogueLevel, cmd::QueryDialogueEnhancer},
    {cmd::QueryDynamicEq, {}},
    {cmd::QueryDynamicVolume, {}},
    {cmd::QueryEco, {}},
    {cmd::QueryMenu, {}},
}};

// Each of a report's queries may go unanswered MaxUnanswered times.
int askingsAllowed(int report) {
    return ExtraQueries::MaxUnanswered * (Queries[report].second.isEmpty() ? 1 : 2);
}

}  // namespace

QLatin1StringView ExtraQueries::take(const ReceiverState& state) {
    const bool sourceKnown =
        state.currentSource() != srcUndefined || state.sourceLineSinceConnect();
    if (!sourceKnown || state.needVolume() || state.muteState() == 0) {
        return {};
    }
    for (int step = 1; step <= ReceiverState::ReportCount; ++step) {
        const int report = (last_ + step) % ReceiverState::ReportCount;
        if (!state.reported(ReceiverState::Report(report)) &&
            sent_[report] < askingsAllowed(report)) {
            last_ = report;
            const ReportQueries& queries = Queries[report];
            const bool second = !queries.second.isEmpty() && sent_[report] % 2 == 1;
            ++sent_[report];
            return second ? queries.second : queries.first;
        }
    }
    return {};
}

void ExtraQueries::restart() {
    sent_.fill(0);
    last_ = ReceiverState::ReportCount - 1;
}

bool ExtraQueries::settled(const ReceiverState& state) const {
    for (int report = 0; report < ReceiverState::ReportCount; ++report) {
        if (!state.reported(ReceiverState::Report(report)) &&
            !givenUp(ReceiverState::Report(report), state)) {
            return false;
        }
    }
    return true;
}

bool ExtraQueries::givenUp(ReceiverState::Report report, const ReceiverState& state) const {
    return !state.reported(report) && sent_[report] >= askingsAllowed(report);
}
