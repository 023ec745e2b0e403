#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QAction;
class QLineEdit;
class QMenu;
class ReceiverSearch;
struct FoundReceiver;

// The "Find receivers" button inside the receiver address box. A press (or F4 or Alt+Down in the
// box, the keys of a drop-down list) searches the local network and lists the receivers found in
// a menu under the box; choosing one puts its address into the box. The menu takes the keyboard,
// with the first receiver current as soon as one is listed. A press while a search runs shows the
// menu again. The search machinery (in the network module) is loaded and made on the first press,
// so start-up pays only for the button.
class ReceiverFinder : public QObject {
    Q_OBJECT

public:
    // Adds the button to addressBox, which owns the finder from then on.
    explicit ReceiverFinder(QLineEdit* addressBox);
    ~ReceiverFinder() override;

    // Where searches go (an IPv4 address in dotted form); by default the SSDP multicast group on
    // port 1900.
    void setTarget(const QString& address, quint16 port);
    QString targetAddress() const { return targetAddress_; }
    quint16 targetPort() const { return targetPort_; }

    QAction* findAction() const { return findAction_; }
    // The menu of the current or last search; null before the first press.
    QMenu* menu() const { return menu_; }
    // The search engine; null before the first press (or when the network module is missing).
    ReceiverSearch* search() const { return search_.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startSearch();
    void showMenu();
    void offerFirstReceiver();
    void addReceiver(const FoundReceiver& receiver);
    void searchFinished();

    QLineEdit* addressBox_;
    QAction* findAction_;
    QString targetAddress_;
    quint16 targetPort_;
    std::unique_ptr<ReceiverSearch> search_;
    QMenu* menu_ = nullptr;
    QAction* statusLine_ = nullptr;  // "Searching..." while a search runs
};
