#pragma once

#include "receiversession.h"
#include "ui_nowplayingpage.h"

#include <QPixmap>
#include <QWidget>

// The "Now Playing" page: what the receiver plays (its cover, title, artist, album or station,
// position and play state), the receiver's player's name where its port-1255 interface gives
// one, and the buttons that skip, play or pause and stop. Its top row holds the input chooser.
class NowPlayingPage : public QWidget {
    Q_OBJECT
public:
    NowPlayingPage(ReceiverSession& session, QWidget* parent = nullptr);

    Ui::NowPlayingPage ui;

    // What the position bar and the play state say: "1:23 / 4:05", "Paused".
    static QString playStateText(NowPlaying::PlayState state);

private:
    void showNowPlaying();
    void showCover();

    ReceiverSession& session_;
    const NowPlaying& nowPlaying_;
    QByteArray shownCover_;
};
