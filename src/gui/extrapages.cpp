#include "extrapages.h"

#include "nowplayingpage.h"
#include "soundpage.h"
#include "zone2page.h"

#include <QTabWidget>

ExtraPages::ExtraPages(QTabWidget& pages, ReceiverSession& session)
    : QObject(&pages),
      pages_(pages),
      session_(session),
      nowPlayingSheet_(new QWidget),
      soundSheet_(new QWidget),
      zone2Sheet_(new QWidget) {
    nowPlayingSheet_->setObjectName(QStringLiteral("NowPlayingSheet"));
    soundSheet_->setObjectName(QStringLiteral("SoundSheet"));
    zone2Sheet_->setObjectName(QStringLiteral("Zone2Sheet"));
    pages_.addTab(nowPlayingSheet_, QStringLiteral("Now Playing"));
    pages_.addTab(soundSheet_, QStringLiteral("Sound"));
    pages_.addTab(zone2Sheet_, QStringLiteral("Zone 2"));
    connect(&pages_, &QTabWidget::currentChanged, this, &ExtraPages::buildShownPage);
}

void ExtraPages::buildShownPage() {
    const QWidget* shown = pages_.currentWidget();
    QWidget* built = nullptr;
    if (shown == nowPlayingSheet_ && !nowPlayingPage_) {
        built = nowPlayingPage_ = new NowPlayingPage(session_, nowPlayingSheet_);
    } else if (shown == soundSheet_ && !soundPage_) {
        built = soundPage_ = new SoundPage(session_, soundSheet_);
    } else if (shown == zone2Sheet_ && !zone2Page_) {
        built = zone2Page_ = new Zone2Page(session_, zone2Sheet_);
    }
    if (built) {
        built->show();
    }
}
