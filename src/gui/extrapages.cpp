#include "extrapages.h"

#include <QTabBar>
#include <QTabWidget>
#include "audiopage.h"
#include "setuppage.h"
#include "soundpage.h"
#include "zone2page.h"

ExtraPages::ExtraPages(QTabWidget& pages, ReceiverSession& session)
    : QObject(&pages),
      pages_(pages),
      session_(session),
      soundSheet_(new QWidget),
      audioSheet_(new QWidget),
      zone2Sheet_(new QWidget),
      setupSheet_(new QWidget) {
    soundSheet_->setObjectName(QStringLiteral("SoundSheet"));
    audioSheet_->setObjectName(QStringLiteral("AudioSheet"));
    zone2Sheet_->setObjectName(QStringLiteral("Zone2Sheet"));
    setupSheet_->setObjectName(QStringLiteral("SetupSheet"));
    // More tabs than the designed width holds: the row scrolls, the window does not widen.
    pages_.tabBar()->setUsesScrollButtons(true);
    pages_.tabBar()->setExpanding(false);
    pages_.addTab(soundSheet_, QStringLiteral("Sound"));
    pages_.addTab(audioSheet_, QStringLiteral("Audio"));
    pages_.addTab(zone2Sheet_, QStringLiteral("Zone 2"));
    pages_.addTab(setupSheet_, QStringLiteral("Setup"));
    connect(&pages_, &QTabWidget::currentChanged, this, &ExtraPages::buildShownPage);
}

void ExtraPages::buildShownPage() {
    const QWidget* shown = pages_.currentWidget();
    QWidget* built = nullptr;
    if (shown == soundSheet_ && !soundPage_) {
        built = soundPage_ = new SoundPage(session_, soundSheet_);
    } else if (shown == audioSheet_ && !audioPage_) {
        built = audioPage_ = new AudioPage(session_, audioSheet_);
    } else if (shown == zone2Sheet_ && !zone2Page_) {
        built = zone2Page_ = new Zone2Page(session_, zone2Sheet_);
    } else if (shown == setupSheet_ && !setupPage_) {
        built = setupPage_ = new SetupPage(session_, setupSheet_);
    }
    if (built) {
        built->show();
    }
}
