#include "receiverfinder.h"

#include "glyphs.h"
#include "receiverdiscovery.h"
#include "ssdpmessage.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QWidget>

namespace {
const QString FindReceivers = QStringLiteral("Find receivers");

// Menu texts treat "&" as a shortcut marker; a receiver's name is shown as it is.
QString literalMenuText(QString text) {
    return text.replace(u'&', QStringLiteral("&&"));
}
}  // namespace

ReceiverFinder::ReceiverFinder(QLineEdit* addressBox)
    : QObject(addressBox),
      addressBox_(addressBox),
      findAction_(new QAction(QIcon(merido::searchGlyph()), FindReceivers, this)),
      targetAddress_(QString::fromLatin1(SsdpDefaultAddress)),
      targetPort_(SsdpDefaultPort) {
    findAction_->setToolTip(FindReceivers);
    addressBox_->addAction(findAction_, QLineEdit::TrailingPosition);
    // The button the box makes for the action takes no focus, so the tab order is unchanged.
    for (QObject* shown : findAction_->associatedObjects()) {
        if (shown != addressBox_ && shown->isWidgetType()) {
            static_cast<QWidget*>(shown)->setAccessibleName(FindReceivers);
        }
    }
    connect(findAction_, &QAction::triggered, this, &ReceiverFinder::startSearch);
    addressBox_->installEventFilter(this);
}

void ReceiverFinder::setTarget(const QHostAddress& address, quint16 port) {
    targetAddress_ = address;
    targetPort_ = port;
}

bool ReceiverFinder::eventFilter(QObject* watched, QEvent* event) {
    if (watched == addressBox_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_F4 && modifiers == Qt::NoModifier) ||
            (key->key() == Qt::Key_Down && modifiers == Qt::AltModifier)) {
            findAction_->trigger();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ReceiverFinder::startSearch() {
    if (discovery_ && discovery_->isRunning()) {
        showMenu();  // what has been found so far
        return;
    }
    if (!discovery_) {
        discovery_ = new ReceiverDiscovery(this);
        connect(discovery_, &ReceiverDiscovery::receiverFound, this, &ReceiverFinder::addReceiver);
        connect(discovery_, &ReceiverDiscovery::finished, this, &ReceiverFinder::searchFinished);
    }
    if (!menu_) {
        menu_ = new QMenu(addressBox_);
        menu_->setAccessibleName(FindReceivers);
    }
    menu_->clear();
    statusLine_ = menu_->addAction(QStringLiteral("Searching..."));
    statusLine_->setEnabled(false);
    discovery_->setTarget(targetAddress_, targetPort_);
    discovery_->start();
    showMenu();
}

void ReceiverFinder::showMenu() {
    menu_->popup(addressBox_->mapToGlobal(QPoint(0, addressBox_->height())));
    offerFirstReceiver();
}

// The keyboard starts on the first receiver; once the user has a current entry it stays theirs.
void ReceiverFinder::offerFirstReceiver() {
    if (!menu_->isVisible() || menu_->activeAction()) {
        return;
    }
    QAction* first = menu_->actions().value(0, nullptr);
    if (first && first->isEnabled()) {
        menu_->setActiveAction(first);
    }
}

void ReceiverFinder::addReceiver(const DiscoveredReceiver& receiver) {
    // The menu lists the receivers in the engine's order, the status line last.
    const QList<DiscoveredReceiver> sorted = discovery_->receivers();
    qsizetype position = 0;
    while (position < sorted.size() && sorted.at(position).address != receiver.address) {
        ++position;
    }
    auto* entry = new QAction(literalMenuText(receiverEntryText(receiver)), menu_);
    const QString address = receiver.address.toString();
    connect(entry, &QAction::triggered, addressBox_,
            [box = addressBox_, address] { box->setText(address); });
    menu_->insertAction(menu_->actions().value(position, nullptr), entry);
    offerFirstReceiver();
}

void ReceiverFinder::searchFinished() {
    if (discovery_->receivers().isEmpty()) {
        statusLine_->setText(QStringLiteral("No receivers found"));
    } else {
        menu_->removeAction(statusLine_);
        statusLine_->deleteLater();
    }
    statusLine_ = nullptr;
}
