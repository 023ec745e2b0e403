/*
 * Shows what the receiver plays and passes button clicks to the session. A click changes nothing
 * on the page directly: labels, position bar and buttons follow when NowPlaying::changed runs
 * showNowPlaying(), which refills them and ends with showCover(). The cover's bytes are remembered
 * between calls, so that the same picture is not decoded and scaled again.
 */
#include "nowplayingpage.h"

#include "inputchooser.h"

NowPlayingPage::NowPlayingPage(ReceiverSession& session, QWidget* parent)
    : QWidget(parent), session_(session), nowPlaying_(session.nowPlaying()) {
    ui.setupUi(this);
    ui.inputRowLayout->addWidget(new InputChooser(session_, ui.inputRow));
    connect(ui.btnPrevious, &QAbstractButton::clicked, this,
            [this] { session_.nowPlayingPrevious(); });
    connect(ui.btnPlayPause, &QAbstractButton::clicked, this,
            [this] { session_.nowPlayingPlayPause(); });
    connect(ui.btnStop, &QAbstractButton::clicked, this, [this] { session_.nowPlayingStop(); });
    connect(ui.btnNext, &QAbstractButton::clicked, this, [this] { session_.nowPlayingNext(); });
    connect(&nowPlaying_, &NowPlaying::changed, this, &NowPlayingPage::showNowPlaying);
    // Fills the page at once, since no change signal need follow its creation.
    showNowPlaying();
}

QString NowPlayingPage::playStateText(NowPlaying::PlayState state) {
    switch (state) {
        case NowPlaying::PlayState::Play:
            return QStringLiteral("Playing");
        case NowPlaying::PlayState::Pause:
            return QStringLiteral("Paused");
        case NowPlaying::PlayState::Stop:
            return QStringLiteral("Stopped");
        case NowPlaying::PlayState::Unknown:
            break;
    }
    return {};
}

void NowPlayingPage::showNowPlaying() {
    const QString name = nowPlaying_.playerName();
    const QString model = nowPlaying_.playerModel();
    // Gives "name (model)", or a single text when one of them is empty or both are equal.
    ui.lbPlayer->setText(
        model.isEmpty() || model == name
            ? name
            : (name.isEmpty() ? model : name + QStringLiteral(" (") + model + u')'));
    ui.lbTitle->setText(nowPlaying_.title());
    ui.lbArtist->setText(nowPlaying_.artist());
    ui.lbAlbum->setText(nowPlaying_.albumOrStation());
    const QString position = nowPlaying_.positionText();
    ui.pbPosition->setVisible(!position.isEmpty());
    if (!position.isEmpty()) {
        const qint64 duration = nowPlaying_.durationMs().value_or(0);
        // Counts whole seconds: 245000 ms gives a range of 0 to 245, and the cap keeps the maximum
        // within an int. Without a duration the range is 0 to 0, which Qt shows as a busy bar.
        ui.pbPosition->setRange(0, int(qMin<qint64>(duration / 1000, 1 << 30)));
        ui.pbPosition->setValue(
            int(qBound<qint64>(0, nowPlaying_.positionMs().value_or(0) / 1000, duration / 1000)));
        ui.pbPosition->setFormat(position);
        ui.pbPosition->setAccessibleDescription(position);
    }
    ui.lbPlayState->setText(playStateText(nowPlaying_.playState()));
    ui.btnPrevious->setEnabled(nowPlaying_.canPrevious());
    ui.btnPlayPause->setEnabled(nowPlaying_.canPlayPause());
    ui.btnStop->setEnabled(nowPlaying_.canStop());
    ui.btnNext->setEnabled(nowPlaying_.canNext());
    ui.lbCover->setAccessibleDescription(nowPlaying_.albumOrStation());
    showCover();
}

void NowPlayingPage::showCover() {
    const QByteArray cover = nowPlaying_.cover();
    // The second test matters at the first call: an empty cover equals the still empty
    // shownCover_, but a label without text needs its placeholder set.
    if (cover == shownCover_ && (!cover.isEmpty() || !ui.lbCover->text().isEmpty())) {
        return;
    }
    // Set before decoding, so bytes that cannot be loaded give the placeholder once and are not
    // tried again at each change.
    shownCover_ = cover;
    QPixmap picture;
    if (!cover.isEmpty() && picture.loadFromData(cover)) {
        ui.lbCover->setPixmap(picture.scaled(ui.lbCover->contentsRect().size(), Qt::KeepAspectRatio,
                                             Qt::SmoothTransformation));
    } else {
        ui.lbCover->setText(QStringLiteral("No cover"));  // the plain placeholder
    }
}
