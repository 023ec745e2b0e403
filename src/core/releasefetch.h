#pragma once

#include <QString>
#include <QUrl>

// Longest wait for the whole reply: a server that accepts and then stays silent must not hold
// the update window (and with it the program's start-up) forever.
inline constexpr int ReleaseFetchTimeoutMs = 10000;

// Largest body accepted; a page bigger than this is not a release-information page.
inline constexpr qint64 ReleaseFetchMaxBytes = 1024 * 1024;

struct FetchResult {
    bool ok = false;
    QString body;   // the reply body decoded as UTF-8; empty unless ok
    QString error;  // why the fetch failed; empty when ok
};

// One HTTP GET of an http URL, blocking the caller until the reply is complete. Redirections
// are not followed and only status 200 counts. No proxy is used. While it waits, timers and
// sockets are served but user input stays queued until the fetch is over.
FetchResult fetchPage(const QUrl& url, int timeoutMs = ReleaseFetchTimeoutMs,
                      qint64 maxBytes = ReleaseFetchMaxBytes);
