#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>

class QUdpSocket;

// A scripted SSDP responder on 127.0.0.1: every search request it receives is recorded and
// answered with the scripted datagrams, each sent from a socket bound to its own loopback
// address, so one search can draw answers from several "devices".
class ScriptedResponder : public QObject {
    Q_OBJECT

public:
    explicit ScriptedResponder(QObject* parent = nullptr);

    bool start();  // a free UDP port on 127.0.0.1
    quint16 port() const;

    // Answers sent, in order, to every request (`delayMs` after it); false when `from` cannot be
    // bound.
    bool addAnswer(const QHostAddress& from, const QByteArray& datagram, int delayMs = 0);
    // Only the first request is answered (the search sends one per device kind).
    void setAnswerFirstRequestOnly(bool only) { firstOnly_ = only; }

    const QList<QByteArray>& requests() const { return requests_; }

private:
    void answer();
    QUdpSocket* socketFor(const QHostAddress& from);

    QUdpSocket* listener_;
    struct Answer {
        QUdpSocket* socket;
        QByteArray datagram;
        int delayMs;
    };
    QList<Answer> answers_;
    QList<QUdpSocket*> senders_;
    QList<QByteArray> requests_;
    bool firstOnly_ = false;
};
