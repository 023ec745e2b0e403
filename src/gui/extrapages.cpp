#include "extrapages.h"

#include "mainunit.h"
#include "soundpage.h"
#include "zone2page.h"

ExtraPages::ExtraPages(TForm1& window, ReceiverState& state)
    : QObject(&window),
      window_(window),
      state_(state),
      soundSheet_(new QWidget),
      zone2Sheet_(new QWidget) {
    soundSheet_->setObjectName(QStringLiteral("SoundSheet"));
    zone2Sheet_->setObjectName(QStringLiteral("Zone2Sheet"));
    QTabWidget* pages = window_.ui.PageControl1;
    pages->addTab(soundSheet_, QStringLiteral("Sound"));
    pages->addTab(zone2Sheet_, QStringLiteral("Zone 2"));
    connect(pages, &QTabWidget::currentChanged, this, &ExtraPages::buildShownPage);
}

void ExtraPages::buildShownPage() {
    const QWidget* shown = window_.ui.PageControl1->currentWidget();
    const CommandSender send = [this](const QString& command) { window_.SendCommand(command); };
    QWidget* built = nullptr;
    if (shown == soundSheet_ && !soundPage_) {
        built = soundPage_ = new SoundPage(state_, send, soundSheet_);
    } else if (shown == zone2Sheet_ && !zone2Page_) {
        built = zone2Page_ = new Zone2Page(state_, send, zone2Sheet_);
    }
    if (built) {
        built->show();
    }
}
