#pragma once

#include "networkmodule.h"

// One HTTP GET of an http URL, blocking the caller until the reply is complete. Redirections
// are not followed and only status 200 counts. No proxy is used. While it waits, timers and
// sockets are served but user input stays queued until the fetch is over.
FetchResult fetchPage(const QUrl& url, int timeoutMs = ReleaseFetchTimeoutMs,
                      qint64 maxBytes = ReleaseFetchMaxBytes);
