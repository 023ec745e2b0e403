#include "receiverfinder.h"

#include "avahibrowser.h"
#include "glyphs.h"
#include "networkmodule.h"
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

ReceiverFinder::~ReceiverFinder() = default;

void ReceiverFinder::setTarget(const QString& address, quint16 port) {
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

bool ReceiverFinder::isSearching() const {
    return (discovery_ && discovery_->isRunning()) || (avahi_ && avahi_->isRunning());
}

void ReceiverFinder::startSearch() {
    if (isSearching()) {
        showMenu();  // what has been found so far
        return;
    }
    if (!avahi_) {
        if (NetworkModule* network = networkModule()) {
            discovery_ = network->newReceiverSearch(
                [this](const DiscoveredReceiver& receiver) { addReceiver(receiver, true); },
                [this] { searchFinished(); });
        }
        avahi_ = new AvahiBrowser(this);
        connect(avahi_, &AvahiBrowser::receiverFound, this,
                [this](const DiscoveredReceiver& receiver) { addReceiver(receiver, false); });
        connect(avahi_, &AvahiBrowser::finished, this, &ReceiverFinder::searchFinished);
        connect(avahi_, &AvahiBrowser::unavailable, this, [this](const QString& reason) {
            emit logLine(QStringLiteral("Find receivers: no mDNS search (") + reason +
                         QStringLiteral("), SSDP only"));
        });
    }
    entries_.clear();
    if (!menu_) {
        menu_ = new QMenu(addressBox_);
        menu_->setAccessibleName(FindReceivers);
    }
    menu_->clear();
    statusLine_ = menu_->addAction(QStringLiteral("Searching..."));
    statusLine_->setEnabled(false);
    if (discovery_) {
        discovery_->start(targetAddress_, targetPort_);
    }
    // Tests send SSDP to a loopback port; the mDNS search then still goes to the system bus
    // the test set up, or finds no daemon and leaves SSDP alone.
    avahi_->start();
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

void ReceiverFinder::addReceiver(const DiscoveredReceiver& receiver, bool fromSsdp) {
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        if (entries_.at(i).receiver.address != receiver.address) {
            continue;
        }
        // SSDP's answer comes with the receiver's own description; it replaces an mDNS entry.
        if (!fromSsdp || entries_.at(i).fromSsdp) {
            return;
        }
        menu_->removeAction(entries_.at(i).action);
        entries_.at(i).action->deleteLater();
        entries_.removeAt(i);
        break;
    }
    // The menu lists the receivers sorted, the status line last.
    qsizetype position = 0;
    while (position < entries_.size() &&
           !receiverEntryLess(receiver, entries_.at(position).receiver)) {
        ++position;
    }
    auto* entry = new QAction(literalMenuText(receiverEntryText(receiver)), menu_);
    const QString address = dottedIpv4Text(receiver.address);
    connect(entry, &QAction::triggered, addressBox_,
            [box = addressBox_, address] { box->setText(address); });
    menu_->insertAction(menu_->actions().value(position, nullptr), entry);
    entries_.insert(position, Entry{receiver, fromSsdp, entry});
    offerFirstReceiver();
}

void ReceiverFinder::searchFinished() {
    if (isSearching() || !statusLine_) {
        return;
    }
    if (entries_.isEmpty()) {
        statusLine_->setText(QStringLiteral("No receivers found"));
    } else {
        menu_->removeAction(statusLine_);
        statusLine_->deleteLater();
    }
    statusLine_ = nullptr;
}
