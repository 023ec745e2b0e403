#include "extrapages.h"

#include "mainunit.h"
#include "soundpage.h"
#include "zone2page.h"

ExtraPages::ExtraPages(TForm1& window, ReceiverExtras& extras)
    : QObject(&window),
      window_(window),
      extras_(extras),
      soundSheet_(new QWidget),
      zone2Sheet_(new QWidget) {
    soundSheet_->setObjectName(QStringLiteral("SoundSheet"));
    zone2Sheet_->setObjectName(QStringLiteral("Zone2Sheet"));
    QTabWidget* pages = window_.ui.PageControl1;
    pages->addTab(soundSheet_, QStringLiteral("Sound"));
    pages->addTab(zone2Sheet_, QStringLiteral("Zone 2"));
    connect(pages, &QTabWidget::currentChanged, this, &ExtraPages::buildShownPage);
    connect(&extras_, &ReceiverExtras::changed, this, [this](ReceiverExtras::Changes what) {
        if (what & ReceiverExtras::MasterVolume) {
            showMasterVolume();
        }
    });
}

void ExtraPages::buildShownPage() {
    const QWidget* shown = window_.ui.PageControl1->currentWidget();
    const CommandSender send = [this](const QString& command) { window_.SendCommand(command); };
    QWidget* built = nullptr;
    if (shown == soundSheet_ && !soundPage_) {
        built = soundPage_ = new SoundPage(extras_, send, soundSheet_);
    } else if (shown == zone2Sheet_ && !zone2Page_) {
        built = zone2Page_ = new Zone2Page(extras_, send, zone2Sheet_);
    }
    if (built) {
        built->show();
    }
}

// The bar keeps its designed position; its hint and description read the level in dB.
void ExtraPages::showMasterVolume() {
    const QString level = extras_.masterVolumeText();
    window_.ui.pbVolume->setToolTip(level);
    window_.ui.pbVolume->setAccessibleDescription(level);
}
