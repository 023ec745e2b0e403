/*
 * Downloads one picture at a time into received_ and reports it through finished with the caller's
 * tag. The timer, the announced length and the running byte count can each set failed_ and abort
 * the reply; the abort then leads to done(), which turns success and failure alike into one
 * signal. abandon() is the silent way out and also clears the ground for each new fetch.
 */
#include "coverartfetch.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

CoverArtFetch::CoverArtFetch(QObject* parent) : QObject(parent) {
    limit_.setSingleShot(true);
    limit_.setTimerType(Qt::PreciseTimer);  // 5 s, not up to 5 % less
    connect(&limit_, &QTimer::timeout, this, [this] {
        if (reply_) {
            // Set before abort(), which emits finished and so runs done() within the call.
            failed_ = true;
            reply_->abort();
        }
    });
}

CoverArtFetch::~CoverArtFetch() {
    abandon();
}

void CoverArtFetch::abandon() {
    limit_.stop();
    if (QNetworkReply* reply = std::exchange(reply_, nullptr)) {
        // Disconnected first, or the abort would reach done() and report a fetch nobody waits for.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    received_.clear();
}

void CoverArtFetch::fetch(const QUrl& url, quint64 tag) {
    abandon();
    tag_ = tag;
    failed_ = false;
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        // Answers from the event loop, after fetch() has returned. The tag is captured because a
        // newer fetch may have replaced tag_ by then.
        QTimer::singleShot(0, this, [this, tag] { emit finished(tag, {}); });
        return;
    }
    if (!network_) {
        // Made at the first cover, not at start-up.
        network_ = new QNetworkAccessManager(this);
        // Only the receiver or the address it gave: no proxy from the environment in between.
        network_->setProxy(QNetworkProxy::NoProxy);
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    reply_ = network_->get(request);
    limit_.start(TimeoutMs);
    connect(reply_, &QNetworkReply::metaDataChanged, this, [this] {
        // A missing length reads as 0 and passes; readSome() counts what really comes.
        const qint64 announced = reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (announced > MaxBytes) {
            failed_ = true;
            reply_->abort();
        }
    });
    connect(reply_, &QNetworkReply::readyRead, this, &CoverArtFetch::readSome);
    connect(reply_, &QNetworkReply::finished, this, &CoverArtFetch::done);
}

void CoverArtFetch::readSome() {
    if (failed_) {
        return;
    }
    // Reads at most one byte past the limit: with 2097000 bytes held, up to 153 more are taken,
    // and a total of 2097153 is enough to show that the picture exceeds 2097152.
    received_ += reply_->read(MaxBytes + 1 - received_.size());
    if (received_.size() > MaxBytes) {
        failed_ = true;  // a picture this large is no cover: drop what came
        received_.clear();
        reply_->abort();
    }
}

void CoverArtFetch::done() {
    limit_.stop();
    // Cleared before the signal, so a slot sees isBusy() false and may start the next fetch.
    QNetworkReply* reply = std::exchange(reply_, nullptr);
    if (!failed_ && reply->error() == QNetworkReply::NoError) {
        received_ += reply->read(MaxBytes + 1 - received_.size());
    }
    // A redirect that is not followed ends without a network error, so only the status tells it
    // from a picture.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool ok = !failed_ && reply->error() == QNetworkReply::NoError && status == 200 &&
                    !received_.isEmpty() && received_.size() <= MaxBytes;
    reply->deleteLater();
    // Moved into a local because a slot that calls fetch() clears received_.
    const QByteArray bytes = ok ? std::exchange(received_, QByteArray()) : QByteArray();
    received_.clear();
    emit finished(tag_, bytes);
}
