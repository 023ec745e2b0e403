#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// Fetches one cover picture at a time over http or https: at most MaxBytes and TimeoutMs, no
// redirect followed and no proxy asked, so that nothing but the address given is ever
// contacted. A newer fetch abandons the one under way.
class CoverArtFetch : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 MaxBytes = 2 * 1024 * 1024;
    static constexpr int TimeoutMs = 5000;

    explicit CoverArtFetch(QObject* parent = nullptr);
    ~CoverArtFetch() override;

    // Starts fetching `url` (any other scheme than http and https fails at once); `tag` comes
    // back with the result.
    void fetch(const QUrl& url, quint64 tag);
    void abandon();
    bool isBusy() const { return reply_ != nullptr; }

signals:
    // The picture's bytes, or empty when the fetch failed (an error, an HTTP error status, too
    // large, too slow).
    void finished(quint64 tag, const QByteArray& bytes);

private:
    void readSome();
    void done();

    QNetworkAccessManager* network_ = nullptr;
    QNetworkReply* reply_ = nullptr;
    QTimer limit_;  // the whole fetch, however slowly the bytes trickle in
    QByteArray received_;
    quint64 tag_ = 0;
    bool failed_ = false;
};
