/*
 * Checks that a page fetch succeeds only on a complete status 200 reply within the byte bound, and
 * otherwise reports failure with an error text. Each test starts a local server, sets its canned
 * reply or its stalling behaviour first, and then calls fetchPage, which blocks until it has a
 * result. The tests compare that result with what the server recorded, such as request lines and
 * connection count. Where a reply stalls or is cut off, the time around the call tells whether the
 * fetch ended by its bound or by its time-out.
 */
#include <QElapsedTimer>
#include <QTest>

#include "localhttpserver.h"
#include "releasefetch.h"

namespace {
// The path belongs to server.url() when it is called without an argument; the two have to agree.
const QByteArray ExpectedRequestLine = "GET /plen_release_info.html HTTP/1.1";

// One byte per character, so a body of size bytes also decodes to size characters and fromLatin1
// gives the expected text.
QByteArray filler(qint64 size) {
    return QByteArray(size, 'x');
}
}  // namespace

class TestReleaseFetch : public QObject {
    Q_OBJECT

private slots:
    void acceptsOnlyACompleteStatus200Reply_data();
    void acceptsOnlyACompleteStatus200Reply();
    void givesUpOnASilentServer();
    void givesUpOnAServerThatStallsMidBody();
    void reportsARefusedConnection();
    void fetchesOnlyHttpUrls_data();
    void fetchesOnlyHttpUrls();
    void cutsOffAnOversizedBodyEarly();
};

void TestReleaseFetch::acceptsOnlyACompleteStatus200Reply_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("body");

    // A table cell must have exactly the type of its column, so the bound is held as qint64 here
    // and the literal bounds below are cast to it.
    const qint64 defaultBound = ReleaseFetchMaxBytes;
    const QByteArray page = "<pre>\r\n[MERIDO]\r\nVersion=1.1\r\nDate=x\r\n</pre>";

    QTest::newRow("200 with a page")
        << LocalHttpServer::page200(page) << defaultBound << true << QString::fromLatin1(page);
    // The literal is split because the e after \x9f is itself a hex digit and would be read into
    // the escape. The seven bytes decode to five characters.
    QTest::newRow("200 decoded as UTF-8") << LocalHttpServer::page200(
                                                 "Gr\xc3\xbc\xc3\x9f"
                                                 "e")
                                          << defaultBound << true << QStringLiteral("Grüße");
    QTest::newRow("200 with empty body")
        << LocalHttpServer::page200({}) << defaultBound << true << QString();
    // No length is announced, so the closing of the connection marks the end of the body, and that
    // counts as complete.
    QTest::newRow("200 HTTP/1.0 ended by close")
        << QByteArray("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nhello") << defaultBound
        << true << "hello";
    // The chunk of size 5 carries the text and the chunk of size 0 ends the body; none of this
    // framing may appear in the result.
    QTest::newRow("200 chunked")
        << QByteArray(
               "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
               "5\r\nhello\r\n0\r\n\r\n")
        << defaultBound << true << "hello";
    QTest::newRow("404") << LocalHttpServer::httpReply(404, "Not Found", page) << defaultBound
                         << false << QString();
    QTest::newRow("500") << LocalHttpServer::httpReply(500, "Internal Server Error", page)
                         << defaultBound << false << QString();
    // Another success code is refused as well: the test is for 200, not for the whole 2xx range.
    QTest::newRow("204 is not 200")
        << QByteArray("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n") << defaultBound
        << false << QString();
    // The reply carries a page of its own, yet the expected body is empty: the content of a
    // refused reply is not handed on.
    QTest::newRow("301 not followed")
        << LocalHttpServer::httpReply(301, "Moved Permanently", page, "Location: /moved.html\r\n")
        << defaultBound << false << QString();
    QTest::newRow("302 not followed")
        << LocalHttpServer::httpReply(302, "Found", page, "Location: /moved.html\r\n")
        << defaultBound << false << QString();
    QTest::newRow("307 not followed")
        << LocalHttpServer::httpReply(307, "Temporary Redirect", page, "Location: /moved.html\r\n")
        << defaultBound << false << QString();
    QTest::newRow("body exactly at the bound")
        << LocalHttpServer::page200(filler(1000)) << qint64(1000) << true
        << QString::fromLatin1(filler(1000));
    QTest::newRow("body one byte over the bound")
        << LocalHttpServer::page200(filler(1001)) << qint64(1000) << false << QString();
    // Without a Content-Length the bound can only be applied by counting received bytes, here 1001
    // against 1000.
    QTest::newRow("unannounced body over the bound")
        << QByteArray("HTTP/1.0 200 OK\r\n\r\n") + filler(1001) << qint64(1000) << false
        << QString();
    // 1048576 bytes pass and 1048577 in the next row fail, which together pin ReleaseFetchMaxBytes
    // to exactly 1 MiB.
    QTest::newRow("default bound: 1 MiB accepted")
        << LocalHttpServer::page200(filler(1024 * 1024)) << defaultBound << true
        << QString::fromLatin1(filler(1024 * 1024));
    QTest::newRow("default bound: 1 MiB and one byte refused")
        << LocalHttpServer::page200(filler(1024 * 1024 + 1)) << defaultBound << false << QString();
    QTest::newRow("huge body refused")
        << LocalHttpServer::page200(filler(8 * 1024 * 1024)) << defaultBound << false << QString();
    // Ten of the 100 announced bytes arrive before the close. The reply is incomplete, so those
    // ten are dropped rather than returned as a short page.
    QTest::newRow("connection closed before the announced length")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten..") << defaultBound
        << false << QString();
    QTest::newRow("malformed reply")
        << QByteArray("garbage\r\n\r\n") << defaultBound << false << QString();
}

void TestReleaseFetch::acceptsOnlyACompleteStatus200Reply() {
    QFETCH(QByteArray, reply);
    QFETCH(qint64, maxBytes);
    QFETCH(bool, ok);
    QFETCH(QString, body);

    LocalHttpServer server;
    QVERIFY(server.start());
    server.setReply(reply);

    const FetchResult result = fetchPage(server.url(), ReleaseFetchTimeoutMs, maxBytes);
    QCOMPARE(result.ok, ok);
    QCOMPARE(result.body, body);
    // An error text is present exactly when the fetch failed, so a success with a warning would
    // fail here too.
    QCOMPARE(result.error.isEmpty(), ok);
    // Only the page itself is asked for: a redirection is never followed. The HTTP client may
    // repeat the GET on a connection that broke before a usable reply, so count is not fixed.
    QVERIFY(!server.requestLines().isEmpty());
    for (const QByteArray& line : server.requestLines()) {
        QCOMPARE(line, ExpectedRequestLine);
    }
}

void TestReleaseFetch::givesUpOnASilentServer() {
    LocalHttpServer server;
    QVERIFY(server.start());
    server.setSilent(true);

    QElapsedTimer clock;
    clock.start();
    const FetchResult result = fetchPage(server.url(), 300);
    const qint64 elapsed = clock.elapsed();

    QVERIFY(!result.ok);
    QVERIFY(!result.error.isEmpty());
    // The request did reach the server, so the failure comes from the missing reply and not from a
    // failed connection.
    QCOMPARE(server.requestLines(), QList<QByteArray>{ExpectedRequestLine});
    // The 10 ms below the 300 ms limit allow for timer granularity; the wide upper bound leaves
    // room for a busy machine.
    QVERIFY2(elapsed >= 290 && elapsed < 3000, qPrintable(QString::number(elapsed)));
}

void TestReleaseFetch::givesUpOnAServerThatStallsMidBody() {
    LocalHttpServer server;
    QVERIFY(server.start());
    // Without this the server would close after the ten bytes, and the fetch would end by the
    // broken connection instead of by its time-out.
    server.setKeepOpen(true);
    server.setReply("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten..");

    QElapsedTimer clock;
    clock.start();
    const FetchResult result = fetchPage(server.url(), 300);
    const qint64 elapsed = clock.elapsed();

    QVERIFY(!result.ok);
    // The ten bytes already received are not handed out as a partial page.
    QVERIFY(result.body.isEmpty());
    QVERIFY2(elapsed >= 290 && elapsed < 3000, qPrintable(QString::number(elapsed)));
}

void TestReleaseFetch::reportsARefusedConnection() {
    QUrl url;
    {
        // A port that was just free: nothing listens there any more.
        LocalHttpServer closed;
        QVERIFY(closed.start());
        // The address is copied out before the closing brace destroys the server, which frees the
        // port that the fetch then tries.
        url = closed.url();
    }
    QElapsedTimer clock;
    clock.start();
    const FetchResult result = fetchPage(url);
    QVERIFY(!result.ok);
    QVERIFY(!result.error.isEmpty());
    QVERIFY(clock.elapsed() < 5000);
}

void TestReleaseFetch::fetchesOnlyHttpUrls_data() {
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("host");

    QTest::newRow("https") << "https"
                           << "127.0.0.1";
    QTest::newRow("ftp") << "ftp"
                         << "127.0.0.1";
    QTest::newRow("file") << "file"
                          << "";
    // For this row and the next the host is empty, which also makes the test drop the port.
    QTest::newRow("http without host") << "http"
                                       << "";
    QTest::newRow("no scheme") << ""
                               << "";
}

void TestReleaseFetch::fetchesOnlyHttpUrls() {
    QFETCH(QString, scheme);
    QFETCH(QString, host);

    LocalHttpServer server;
    QVERIFY(server.start());
    server.setReply(LocalHttpServer::page200("[MERIDO]"));
    QUrl url = server.url();
    // For https and ftp the address still points at the running server's port, so an attempt to
    // fetch it would be counted as a connection.
    url.setScheme(scheme);
    url.setHost(host);
    if (host.isEmpty()) {
        // QUrl treats a port without a host as an error, which would make the whole address
        // invalid. Clearing it leaves the missing host or scheme as the thing under test.
        url.setPort(-1);
    }

    const FetchResult result = fetchPage(url);
    QVERIFY(!result.ok);
    QVERIFY(!result.error.isEmpty());
    QCOMPARE(server.connectionCount(), 0);
}

void TestReleaseFetch::cutsOffAnOversizedBodyEarly() {
    // Announces far more than the bound, sends a little over it and then stalls: only a fetch
    // that stops reading at the bound returns before its time-out.
    LocalHttpServer server;
    QVERIFY(server.start());
    server.setKeepOpen(true);
    // 104857600 bytes are announced, but only 4096 more than the bound are sent.
    server.setReply("HTTP/1.1 200 OK\r\nContent-Length: 104857600\r\n\r\n" +
                    filler(ReleaseFetchMaxBytes + 4096));

    QElapsedTimer clock;
    clock.start();
    const FetchResult result = fetchPage(server.url(), 5000);
    const qint64 elapsed = clock.elapsed();

    QVERIFY(!result.ok);
    QVERIFY(result.body.isEmpty());
    // Half of the 5000 ms time-out: a fetch that waited for the rest of the body would overshoot
    // it clearly.
    QVERIFY2(elapsed < 2500, qPrintable(QString::number(elapsed)));
}

QTEST_GUILESS_MAIN(TestReleaseFetch)
#include "tst_releasefetch.moc"
