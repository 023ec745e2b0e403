/*
 * Fetches one page over plain http and blocks the caller in a local event loop until the reply
 * ends, so the outcome is a return value and not a signal. The deadline and the size check each
 * set a flag and abort the reply, which ends the loop. The flags, the network error and the status
 * are then checked in turn, and ok is set only when all of them pass.
 */
#include "releasefetch.h"

#include <QByteArray>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

namespace {
QString tooLargeError(qint64 maxBytes) {
    return QStringLiteral("reply body larger than %1 bytes").arg(maxBytes);
}
}  // namespace

FetchResult fetchPage(const QUrl& url, int timeoutMs, qint64 maxBytes) {
    FetchResult result;
    // https is refused here as well.
    if (!url.isValid() || url.scheme() != QLatin1String("http") || url.host().isEmpty()) {
        result.error = QStringLiteral("not an http URL: %1").arg(url.toString());
        return result;
    }

    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);

    // Declared after the manager and so destroyed before it; the manager, as the reply's parent,
    // would otherwise delete it a second time.
    const std::unique_ptr<QNetworkReply> reply(manager.get(request));
    QByteArray body;
    bool timedOut = false;
    bool tooLarge = false;

    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    // Drain as the body arrives so that an oversized one is cut off early.
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        body.append(reply->readAll());
        if (body.size() > maxBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);

    deadline.start(timeoutMs);
    // A quit() sent before exec() is lost, so a reply that has already finished must not enter the
    // loop.
    if (!reply->isFinished()) {
        // User input waits until the loop ends, but timers and other events still run, so other
        // code of the program can execute during this call.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    deadline.stop();

    // The flags come before error(), because an abort also sets an error there, whose text would
    // hide the real reason.
    if (timedOut) {
        result.error = QStringLiteral("no complete reply within %1 ms").arg(timeoutMs);
        return result;
    }
    if (tooLarge) {
        result.error = tooLargeError(maxBytes);
        return result;
    }
    if (reply->error() != QNetworkReply::NoError) {
        result.error = reply->errorString();
        return result;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An unfollowed redirect arrives without a network error and is turned away here.
    if (status != 200) {
        result.error = QStringLiteral("HTTP status %1").arg(status);
        return result;
    }
    // Takes what arrived after the last readyRead, so the limit has to be tested once more.
    body.append(reply->readAll());
    if (body.size() > maxBytes) {
        result.error = tooLargeError(maxBytes);
        return result;
    }
    result.ok = true;
    result.body = QString::fromUtf8(body);
    return result;
}
