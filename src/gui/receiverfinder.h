#pragma once

#include "discoveredreceiver.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class QAction;
class QLineEdit;
class QMenu;
class AvahiBrowser;
class ReceiverSearch;

// The "Find receivers" button inside the receiver address box. A press (or F4 or Alt+Down in the
// box, the keys of a drop-down list) searches the local network and lists the receivers found in
// a menu under the box; choosing one puts its address into the box. The search asks twice at
// once: SSDP on the network, and the Avahi daemon for receivers announced over mDNS; each address
// is listed once, by SSDP's answer where both found it. The menu takes the keyboard,
// with the first receiver current as soon as one is listed. A press while a search runs shows the
// menu again. The search machinery is made on the first press, so start-up pays only for the
// button; without the network module the search is by mDNS only.
class ReceiverFinder : public QObject {
    Q_OBJECT

public:
    // Adds the button to addressBox, which owns the finder from then on.
    explicit ReceiverFinder(QLineEdit* addressBox);
    ~ReceiverFinder() override;

    // Where searches go (a dotted IPv4 address); by default the SSDP multicast group on port 1900.
    void setTarget(const QString& address, quint16 port);
    QString targetAddress() const { return targetAddress_; }
    quint16 targetPort() const { return targetPort_; }

    QAction* findAction() const { return findAction_; }
    // The menu of the current or last search; null before the first press.
    QMenu* menu() const { return menu_; }
    // The SSDP search; null before the first press, and without the network module.
    ReceiverSearch* discovery() const { return discovery_.get(); }
    // The mDNS search; null before the first press.
    AvahiBrowser* avahi() const { return avahi_; }
    bool isSearching() const;

signals:
    // A line for the diagnostic log.
    void logLine(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startSearch();
    void showMenu();
    void offerFirstReceiver();
    void addReceiver(const DiscoveredReceiver& receiver, bool fromSsdp);
    void searchFinished();

    struct Entry {
        DiscoveredReceiver receiver;
        bool fromSsdp;
        QAction* action;
    };

    QLineEdit* addressBox_;
    QAction* findAction_;
    QString targetAddress_;
    quint16 targetPort_;
    std::unique_ptr<ReceiverSearch> discovery_;
    AvahiBrowser* avahi_ = nullptr;
    QList<Entry> entries_;  // as listed, sorted by name
    QMenu* menu_ = nullptr;
    QAction* statusLine_ = nullptr;  // "Searching..." while a search runs
};
