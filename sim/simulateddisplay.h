#pragma once

#include "simulatedstate.h"

#include <QByteArray>
#include <QList>

#include <array>
#include <optional>

// The lists the network display can browse; also the entries of its top menu, in this order.
enum class NetworkList { InternetRadio, MediaServer, Usb, Favorites };

// The receiver's nine-row network display: a title row and eight list rows, one of which
// carries the cursor. It browses a top menu, the lists behind its entries (several pages of
// eight rows each) and a "Now Playing" screen for the entry being played.
class SimulatedDisplay {
public:
    static constexpr int ListRows = 8;
    static constexpr char PlainAttribute = 0x01;
    static constexpr char CursorAttribute = 0x09;  // bit value 8 marks the cursor row
    static constexpr int TrackLengthSeconds = 240;

    explicit SimulatedDisplay(MsecClock clock = steadyClock());

    static QByteArray modelName(ReceiverMake make);  // the top menu's title
    static QByteArray listTitle(NetworkList list);
    static QList<QByteArray> listEntries(NetworkList list);

    void setMake(ReceiverMake make) { make_ = make; }

    // The nine display lines "NSE0" to "NSE8" as the receiver sends them, without terminators.
    QList<QByteArray> rows() const;

    void showTopMenu();
    void showList(NetworkList list);
    void endPlayback();  // forgets the current entry, as a change of source does

    void cursorUp();
    void cursorDown();
    void pageUp();
    void pageDown();
    void enter();  // top menu: opens the list under the cursor; list: plays the cursor entry
    void back();   // Now Playing -> its list -> top menu
    void play();
    void stop();
    void next();
    void previous();
    void toggleRandom() { random_ = !random_; }
    void cycleRepeat();

private:
    enum class Screen { TopMenu, List, NowPlaying };
    enum class Repeat { Off, One, All };
    struct Track {
        NetworkList list;
        int entry;
    };

    int entryCount() const;  // of the menu or list on screen
    int& cursor();
    int cursor() const;
    QList<QByteArray> menuRows(const QByteArray& title, const QList<QByteArray>& entries,
                               int cursor) const;
    QList<QByteArray> nowPlayingRows() const;
    void startTrack(NetworkList list, int entry);
    void skipTo(int entry);
    void restartClock(bool playing);
    int elapsedSeconds() const;

    MsecClock clock_;
    ReceiverMake make_ = ReceiverMake::Marantz;
    Screen screen_ = Screen::TopMenu;
    NetworkList list_ = NetworkList::InternetRadio;
    int topCursor_ = 0;
    std::array<int, 4> listCursors_{};
    std::optional<Track> track_;
    bool playing_ = false;
    qint64 playStartedMs_ = 0;
    bool random_ = false;
    Repeat repeat_ = Repeat::Off;
};
