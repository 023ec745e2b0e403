/*
 * Models the network display as a small state machine over three screens, with one cursor for the
 * top menu and one for each list. Navigation and playback calls change only this state; rows()
 * builds the nine lines from it on request. The screen and the current track are separate, so
 * browsing does not stop playback. Now Playing needs a track, which startTrack() sets before
 * showing it and endPlayback() clears only while leaving it. No timer runs: elapsed time is worked
 * out from the clock when asked for.
 */
#include "simulateddisplay.h"

#include <algorithm>

namespace {

// topCursor_ is an index into this array, so its order decides both the rows shown and the list
// that enter() opens.
constexpr std::array<NetworkList, 4> TopMenu = {
    NetworkList::InternetRadio, NetworkList::MediaServer, NetworkList::Usb, NetworkList::Favorites};

// Numbers start at 1 and are padded to two digits: "USB Track 01" up to "USB Track 13" for a count
// of 13.
QList<QByteArray> numberedEntries(const QByteArray& stem, int count) {
    QList<QByteArray> entries;
    for (int i = 1; i <= count; ++i) {
        entries.append(stem + QByteArray::number(i).rightJustified(2, '0'));
    }
    return entries;
}

// The attribute byte stands between the row digit and the text. The title row, NSE0, is built
// without one.
QByteArray listRow(int row, char attribute, const QByteArray& text) {
    return "NSE" + QByteArray::number(row) + attribute + text;
}

}  // namespace

SimulatedDisplay::SimulatedDisplay(MsecClock clock) : clock_(std::move(clock)) {}

QByteArray SimulatedDisplay::modelName(ReceiverMake make) {
    return make == ReceiverMake::Denon ? "Denon AVR-X2700H" : "Marantz SR6015";
}

QByteArray SimulatedDisplay::listTitle(NetworkList list) {
    switch (list) {
        case NetworkList::InternetRadio:
            return "Internet Radio";
        case NetworkList::MediaServer:
            return "Media Server";
        case NetworkList::Usb:
            return "USB";
        case NetworkList::Favorites:
            return "Favorites";
    }
    return {};
}

QList<QByteArray> SimulatedDisplay::listEntries(NetworkList list) {
    switch (list) {
        case NetworkList::InternetRadio:
            return {"Jazz Lounge",   "Classic Hits", "News 24",    "Smooth Chill",
                    "Rock Classics", "Folk Corner",  "Piano Hour", "Talk Radio",
                    "World Beats",   "Blues Night",  "Dance Floor"};
        case NetworkList::MediaServer:
            return numberedEntries("Server Track ", 20);
        case NetworkList::Usb:
            return numberedEntries("USB Track ", 13);
        case NetworkList::Favorites:
            return {"Jazz Lounge", "USB Track 03", "Server Track 07"};
    }
    return {};
}

QList<QByteArray> SimulatedDisplay::rows() const {
    switch (screen_) {
        case Screen::TopMenu: {
            QList<QByteArray> entries;
            for (NetworkList list : TopMenu) {
                entries.append(listTitle(list));
            }
            return menuRows(modelName(make_), entries, topCursor_);
        }
        case Screen::List:
            return menuRows(listTitle(list_), listEntries(list_), cursor());
        case Screen::NowPlaying:
            return nowPlayingRows();
    }
    return {};
}

QList<QByteArray> SimulatedDisplay::menuRows(const QByteArray& title,
                                             const QList<QByteArray>& entries, int cursor) const {
    QList<QByteArray> lines{"NSE0" + title};
    // Integer division finds the page: cursor 10 gives 8, so rows 1 to 8 show entries 8 to 15 and
    // the cursor is on row 3.
    const int firstOnPage = cursor / ListRows * ListRows;
    for (int row = 1; row <= ListRows; ++row) {
        const int index = firstOnPage + row - 1;
        const char attribute = index == cursor ? CursorAttribute : PlainAttribute;
        // Rows past the last entry are sent empty, so a short page still has all its lines and
        // overwrites what the previous page left there.
        lines.append(listRow(row, attribute, index < entries.size() ? entries[index] : ""));
    }
    return lines;
}

QList<QByteArray> SimulatedDisplay::nowPlayingRows() const {
    const int seconds = elapsedSeconds();
    // Whole percent, rounded down: 90 of 240 seconds is shown as 1:30 and 37%.
    const int percent = seconds * 100 / TrackLengthSeconds;
    QList<QByteArray> modes;
    if (random_) {
        modes.append("Random");
    }
    if (repeat_ != Repeat::Off) {
        modes.append(repeat_ == Repeat::One ? "Repeat One" : "Repeat All");
    }
    // Needs one text for each of the ListRows rows, as the loop below indexes it by row; the empty
    // strings fill the last two.
    const QList<QByteArray> texts{
        listEntries(track_->list).value(track_->entry),
        "Various Artists",
        listTitle(track_->list),
        playing_ ? "Playing" : "Stopped",
        QString::asprintf("%2d:%02d %3d%%", seconds / 60, seconds % 60, percent).toLatin1(),
        modes.join("  "),
        "",
        "",
    };
    QList<QByteArray> lines{"NSE0Now Playing"};
    for (int row = 1; row <= ListRows; ++row) {
        lines.append(listRow(row, PlainAttribute, texts[row - 1]));
    }
    return lines;
}

void SimulatedDisplay::showTopMenu() {
    screen_ = Screen::TopMenu;
}

void SimulatedDisplay::showList(NetworkList list) {
    screen_ = Screen::List;
    list_ = list;
}

// The screen must change too, since the Now Playing rows read track_, which is empty from here on.
void SimulatedDisplay::endPlayback() {
    track_.reset();
    playing_ = false;
    if (screen_ == Screen::NowPlaying) {
        screen_ = Screen::List;
    }
}

// On Now Playing this would count the list behind it, so the cursor methods test for that screen
// first.
int SimulatedDisplay::entryCount() const {
    return screen_ == Screen::TopMenu ? int(TopMenu.size()) : int(listEntries(list_).size());
}

// Returned by reference so that the movement methods can change it in place. The list's enum value
// is the index, so listCursors_ needs one element for each NetworkList.
int& SimulatedDisplay::cursor() {
    return screen_ == Screen::TopMenu ? topCursor_ : listCursors_[std::size_t(list_)];
}

int SimulatedDisplay::cursor() const {
    return screen_ == Screen::TopMenu ? topCursor_ : listCursors_[std::size_t(list_)];
}

void SimulatedDisplay::cursorUp() {
    if (screen_ != Screen::NowPlaying && cursor() > 0) {
        --cursor();
    }
}

void SimulatedDisplay::cursorDown() {
    if (screen_ != Screen::NowPlaying && cursor() < entryCount() - 1) {
        ++cursor();
    }
}

// Paging keeps the cursor on the same row of the page where it can; the last page may be short.
void SimulatedDisplay::pageUp() {
    if (screen_ != Screen::NowPlaying && cursor() >= ListRows) {
        cursor() -= ListRows;
    }
}

void SimulatedDisplay::pageDown() {
    if (screen_ == Screen::NowPlaying) {
        return;
    }
    // With 11 entries the last page is 1. From cursor 5 the same row would be entry 13, so the
    // cursor stops at the last entry, 10.
    const int lastPage = (entryCount() - 1) / ListRows;
    if (cursor() / ListRows < lastPage) {
        cursor() = std::min(cursor() + ListRows, entryCount() - 1);
    }
}

void SimulatedDisplay::enter() {
    if (screen_ == Screen::TopMenu) {
        showList(TopMenu[std::size_t(topCursor_)]);
    } else if (screen_ == Screen::List) {
        startTrack(list_, cursor());
    }
}

void SimulatedDisplay::back() {
    if (screen_ == Screen::NowPlaying) {
        showList(track_->list);
    } else if (screen_ == Screen::List) {
        // Places the menu cursor on the list being left, even if showList() opened that list
        // without going through the menu.
        const auto opened = std::find(TopMenu.begin(), TopMenu.end(), list_);
        topCursor_ = int(opened - TopMenu.begin());
        screen_ = Screen::TopMenu;
    }
}

// On a list this starts the entry under the cursor, even if another one is playing. Elsewhere it
// returns to the current track, which starts again from 0:00 if it was stopped; without a track
// nothing happens.
void SimulatedDisplay::play() {
    if (screen_ == Screen::List) {
        startTrack(list_, cursor());
    } else if (track_) {
        if (!playing_) {
            restartClock(true);
        }
        screen_ = Screen::NowPlaying;
    }
}

// Keeps the track, so play() can start it again.
void SimulatedDisplay::stop() {
    restartClock(false);
}

void SimulatedDisplay::next() {
    if (track_) {
        // Does not wrap round: at the last entry the same entry starts again from 0:00.
        skipTo(std::min(track_->entry + 1, int(listEntries(track_->list).size()) - 1));
    }
}

void SimulatedDisplay::previous() {
    if (track_) {
        skipTo(std::max(track_->entry - 1, 0));
    }
}

void SimulatedDisplay::cycleRepeat() {
    repeat_ = repeat_ == Repeat::Off   ? Repeat::One
              : repeat_ == Repeat::One ? Repeat::All
                                       : Repeat::Off;
}

void SimulatedDisplay::startTrack(NetworkList list, int entry) {
    track_ = Track{list, entry};
    // The list's cursor follows the track, so back() returns to the entry being played.
    listCursors_[std::size_t(list)] = entry;
    screen_ = Screen::NowPlaying;
    restartClock(true);
}

// A skip starts the other entry from its beginning but keeps the play state and the screen.
void SimulatedDisplay::skipTo(int entry) {
    track_->entry = entry;
    listCursors_[std::size_t(track_->list)] = entry;
    restartClock(playing_);
}

void SimulatedDisplay::restartClock(bool playing) {
    playing_ = playing;
    playStartedMs_ = clock_();
}

int SimulatedDisplay::elapsedSeconds() const {
    if (!playing_) {
        return 0;
    }
    const qint64 seconds = (clock_() - playStartedMs_) / 1000;
    // The cap holds the display at 4:00 and 100%; the track does not advance by itself at its end.
    return int(std::min<qint64>(seconds, TrackLengthSeconds));
}
