#pragma once

#include "receiverstate.h"

#include <QLatin1StringView>

#include <array>

// The one status query a query tick adds about the receiver's state beyond the designed
// window's, once the receiver has answered the first questions (its source, or any source line
// since the connect, its volume and its mute state): each report is asked in turn until the
// receiver has given it once (from then on its own lines keep it current; a list, once it has
// ended) or has left it unanswered too often.
class ExtraQueries {
public:
    static constexpr int MaxUnanswered = 5;

    // The query of this tick, without its carriage return, or empty. A query returned here
    // counts as sent.
    QLatin1StringView take(const ReceiverState& state);
    // A new connection: every report is asked again.
    void restart();
    // The receiver left this report's query (each of its queries) unanswered MaxUnanswered
    // times.
    bool givenUp(ReceiverState::Report report, const ReceiverState& state) const;
    // Every report has been given or given up: the poll asks nothing more of this kind.
    bool settled(const ReceiverState& state) const;

private:
    std::array<int, ReceiverState::ReportCount> sent_{};
    int last_ = ReceiverState::ReportCount - 1;  // the first asked is the first in the list
};
