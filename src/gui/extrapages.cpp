/*
 * Adds five tabs to an existing tab widget, each holding an empty sheet, and puts the real page
 * into a sheet when its tab first becomes current. The tab widget's currentChanged signal drives
 * the building, while the session's poll ticks and state changes decide whether the Zones tab is
 * visible.
 */
#include "extrapages.h"

#include "audiopage.h"
#include "nowplayingpage.h"
#include "setuppage.h"
#include "soundpage.h"
#include "zonespage.h"

#include <QTabBar>
#include <QTabWidget>

// The tab widget is the parent, so it deletes this object, and the creator need not keep a
// pointer. The sheets start without a parent; addTab() hands them to the tab widget.
ExtraPages::ExtraPages(QTabWidget& pages, ReceiverSession& session)
    : QObject(&pages),
      pages_(pages),
      session_(session),
      nowPlayingSheet_(new QWidget),
      soundSheet_(new QWidget),
      audioSheet_(new QWidget),
      zonesSheet_(new QWidget),
      setupSheet_(new QWidget) {
    nowPlayingSheet_->setObjectName(QStringLiteral("NowPlayingSheet"));
    soundSheet_->setObjectName(QStringLiteral("SoundSheet"));
    audioSheet_->setObjectName(QStringLiteral("AudioSheet"));
    zonesSheet_->setObjectName(QStringLiteral("ZonesSheet"));
    setupSheet_->setObjectName(QStringLiteral("SetupSheet"));
    // More tabs than the designed width holds: the row scrolls, the window does not widen.
    pages_.tabBar()->setUsesScrollButtons(true);
    pages_.tabBar()->setExpanding(false);
    pages_.addTab(nowPlayingSheet_, QStringLiteral("Now Playing"));
    pages_.addTab(soundSheet_, QStringLiteral("Sound"));
    pages_.addTab(audioSheet_, QStringLiteral("Audio"));
    pages_.addTab(zonesSheet_, QStringLiteral("Zones"));
    pages_.addTab(setupSheet_, QStringLiteral("Setup"));
    connect(&pages_, &QTabWidget::currentChanged, this, &ExtraPages::buildShownPage);
    // A zone is given up on a poll tick; a late answer or a new link brings it back.
    connect(&session_, &ReceiverSession::pollTicked, this, &ExtraPages::showZonesTab);
    connect(&session_.state(), &ReceiverState::changed, this, &ExtraPages::showZonesTab);
}

// Builds at most one page per call. A page pointer that is already set makes a return to its tab
// do nothing, so a page keeps its contents.
void ExtraPages::buildShownPage() {
    const QWidget* shown = pages_.currentWidget();
    QWidget* built = nullptr;
    if (shown == nowPlayingSheet_ && !nowPlayingPage_) {
        built = nowPlayingPage_ = new NowPlayingPage(session_, nowPlayingSheet_);
    } else if (shown == soundSheet_ && !soundPage_) {
        built = soundPage_ = new SoundPage(session_, soundSheet_);
    } else if (shown == audioSheet_ && !audioPage_) {
        built = audioPage_ = new AudioPage(session_, audioSheet_);
    } else if (shown == zonesSheet_ && !zonesPage_) {
        built = zonesPage_ = new ZonesPage(session_, zonesSheet_);
    } else if (shown == setupSheet_ && !setupPage_) {
        built = setupPage_ = new SetupPage(session_, setupSheet_);
    }
    // The sheet is already on screen, and Qt does not show a child added to a visible parent by
    // itself.
    if (built) {
        built->show();
    }
}

// Hiding the tab leaves the sheet, and a page built in it, in place for when the tab returns. The
// signals come often, so the tab row is touched only when the answer differs.
void ExtraPages::showZonesTab() {
    const int index = pages_.indexOf(zonesSheet_);
    const bool shown = ZonesPage::anyZone(session_);
    if (pages_.isTabVisible(index) != shown) {
        pages_.setTabVisible(index, shown);
    }
}
