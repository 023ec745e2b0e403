#include "extrapages.h"

#include <QTabWidget>
#include "soundpage.h"
#include "zone2page.h"

ExtraPages::ExtraPages(QTabWidget& pages, ReceiverSession& session)
    : QObject(&pages),
      pages_(pages),
      session_(session),
      soundSheet_(new QWidget),
      zone2Sheet_(new QWidget) {
    soundSheet_->setObjectName(QStringLiteral("SoundSheet"));
    zone2Sheet_->setObjectName(QStringLiteral("Zone2Sheet"));
    pages_.addTab(soundSheet_, QStringLiteral("Sound"));
    pages_.addTab(zone2Sheet_, QStringLiteral("Zone 2"));
    connect(&pages_, &QTabWidget::currentChanged, this, &ExtraPages::buildShownPage);
}

void ExtraPages::buildShownPage() {
    const QWidget* shown = pages_.currentWidget();
    QWidget* built = nullptr;
    if (shown == soundSheet_ && !soundPage_) {
        built = soundPage_ = new SoundPage(session_, soundSheet_);
    } else if (shown == zone2Sheet_ && !zone2Page_) {
        built = zone2Page_ = new Zone2Page(session_, zone2Sheet_);
    }
    if (built) {
        built->show();
    }
}
