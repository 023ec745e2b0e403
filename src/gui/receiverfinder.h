#pragma once

#include <QHostAddress>
#include <QObject>

class QAction;
class QLineEdit;
class QMenu;
class ReceiverDiscovery;
struct DiscoveredReceiver;

// The "Find receivers" button inside the receiver address box. A press (or F4 or Alt+Down in the
// box, the keys of a drop-down list) searches the local network and lists the receivers found in
// a menu under the box; choosing one puts its address into the box. The menu takes the keyboard,
// with the first receiver current as soon as one is listed. A press while a search runs shows the
// menu again. The search machinery is made on the first press, so start-up pays only for the
// button.
class ReceiverFinder : public QObject {
    Q_OBJECT

public:
    // Adds the button to addressBox, which owns the finder from then on.
    explicit ReceiverFinder(QLineEdit* addressBox);

    // Where searches go; by default the SSDP multicast group on port 1900.
    void setTarget(const QHostAddress& address, quint16 port);
    QHostAddress targetAddress() const { return targetAddress_; }
    quint16 targetPort() const { return targetPort_; }

    QAction* findAction() const { return findAction_; }
    // The menu of the current or last search; null before the first press.
    QMenu* menu() const { return menu_; }
    // The search engine; null before the first press.
    ReceiverDiscovery* discovery() const { return discovery_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startSearch();
    void showMenu();
    void offerFirstReceiver();
    void addReceiver(const DiscoveredReceiver& receiver);
    void searchFinished();

    QLineEdit* addressBox_;
    QAction* findAction_;
    QHostAddress targetAddress_;
    quint16 targetPort_;
    ReceiverDiscovery* discovery_ = nullptr;
    QMenu* menu_ = nullptr;
    QAction* statusLine_ = nullptr;  // "Searching..." while a search runs
};
