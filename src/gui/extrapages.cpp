#include "extrapages.h"

#include "nowplayingpage.h"
#include "soundpage.h"
#include "zonespage.h"

#include <QTabWidget>

ExtraPages::ExtraPages(QTabWidget& pages, ReceiverSession& session)
    : QObject(&pages),
      pages_(pages),
      session_(session),
      nowPlayingSheet_(new QWidget),
      soundSheet_(new QWidget),
      zonesSheet_(new QWidget) {
    nowPlayingSheet_->setObjectName(QStringLiteral("NowPlayingSheet"));
    soundSheet_->setObjectName(QStringLiteral("SoundSheet"));
    zonesSheet_->setObjectName(QStringLiteral("ZonesSheet"));
    pages_.addTab(nowPlayingSheet_, QStringLiteral("Now Playing"));
    pages_.addTab(soundSheet_, QStringLiteral("Sound"));
    pages_.addTab(zonesSheet_, QStringLiteral("Zones"));
    connect(&pages_, &QTabWidget::currentChanged, this, &ExtraPages::buildShownPage);
    // A zone is given up on a poll tick; a late answer or a new link brings it back.
    connect(&session_, &ReceiverSession::pollTicked, this, &ExtraPages::showZonesTab);
    connect(&session_.state(), &ReceiverState::changed, this, &ExtraPages::showZonesTab);
}

void ExtraPages::buildShownPage() {
    const QWidget* shown = pages_.currentWidget();
    QWidget* built = nullptr;
    if (shown == nowPlayingSheet_ && !nowPlayingPage_) {
        built = nowPlayingPage_ = new NowPlayingPage(session_, nowPlayingSheet_);
    } else if (shown == soundSheet_ && !soundPage_) {
        built = soundPage_ = new SoundPage(session_, soundSheet_);
    } else if (shown == zonesSheet_ && !zonesPage_) {
        built = zonesPage_ = new ZonesPage(session_, zonesSheet_);
    }
    if (built) {
        built->show();
    }
}

void ExtraPages::showZonesTab() {
    const int index = pages_.indexOf(zonesSheet_);
    const bool shown = ZonesPage::anyZone(session_);
    if (pages_.isTabVisible(index) != shown) {
        pages_.setTabVisible(index, shown);
    }
}
