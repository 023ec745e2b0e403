// The cover art fetch against a local HTTP server: a picture comes back whole; one too large
// (announced or streamed), too slow, an HTTP error, a redirect or another scheme comes back
// empty, and nothing but the address given is asked.
#include "coverartfetch.h"
#include "localhttpserver.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

namespace {

// The eight signature bytes and 1000 filler bytes make 1008. The high byte and the line breaks
// among them would show up in the comparison if the body were altered as text on the way.
const QByteArray Picture = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(1000, 'p');

// Fetches and waits for the answer: the bytes, and how long it took.
std::pair<QByteArray, qint64> fetch(const QUrl& url, int waitMs = 10000) {
    CoverArtFetch fetcher;
    QSignalSpy finished(&fetcher, &CoverArtFetch::finished);
    QElapsedTimer clock;
    clock.start();
    // The 7 is an arbitrary request number; it has to come back as the first argument of finished,
    // beside the bytes.
    fetcher.fetch(url, 7);
    // wait() counts only signals that arrive while it runs, so an answer emitted inside fetch()
    // itself would end as "no answer" after the full wait. A refused address, too, has to report
    // later from the event loop.
    if (!finished.wait(waitMs) || finished.first().at(0).toULongLong() != 7) {
        // A non-empty text keeps a missing answer apart from the empty array that stands for a
        // refused picture.
        return {"no answer", clock.elapsed()};
    }
    return {finished.first().at(1).toByteArray(), clock.elapsed()};
}

}  // namespace

class TestCoverArtFetch : public QObject {
    Q_OBJECT
private slots:
    void answers_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("keepOpen");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("picture") << LocalHttpServer::httpReply(200, "OK", Picture) << false
                                 << Picture;
        // The limit is inclusive: a body of exactly MaxBytes still comes back whole.
        QTest::newRow("exactly 2 MiB")
            << LocalHttpServer::httpReply(200, "OK", QByteArray(CoverArtFetch::MaxBytes, 'x'))
            << false << QByteArray(CoverArtFetch::MaxBytes, 'x');
        QTest::newRow("not found")
            << LocalHttpServer::httpReply(404, "Not Found", Picture) << false << QByteArray();
        // Only 1008 bytes are sent and the connection stays open, so the fetch has to give up on
        // the announced length alone. 3000000000 is also beyond a signed 32-bit integer, whose
        // maximum is 2147483647.
        QTest::newRow("3 GB announced")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 3000000000\r\n\r\n") + Picture << true
            << QByteArray();
        // With no Content-Length and no close, the size shows only in the bytes as they arrive.
        QTest::newRow("endless body")
            << QByteArray("HTTP/1.1 200 OK\r\n\r\n") + QByteArray(3 * 1024 * 1024, 'x') << true
            << QByteArray();
    }
    void answers() {
        QFETCH(QByteArray, reply);
        QFETCH(bool, keepOpen);
        LocalHttpServer server;
        QVERIFY(server.start());
        server.setReply(reply);
        server.setKeepOpen(keepOpen);
        const auto [bytes, elapsed] = fetch(server.url(QStringLiteral("/cover/1.png")));
        QFETCH(QByteArray, expected);
        QCOMPARE(bytes, expected);
        QVERIFY2(elapsed < 3000, "a refused picture ends the fetch at once");
        QCOMPARE(server.requestLines(), QList<QByteArray>{"GET /cover/1.png HTTP/1.1"});
    }

    void redirectNotFollowed() {
        LocalHttpServer elsewhere;
        QVERIFY(elsewhere.start());
        LocalHttpServer server;
        QVERIFY(server.start());
        server.setReply(LocalHttpServer::httpReply(
            302, "Found", {},
            "Location: " + elsewhere.url(QStringLiteral("/x.png")).toEncoded() + "\r\n"));
        QCOMPARE(fetch(server.url(QStringLiteral("/a.png"))).first, QByteArray());
        // Zero connections prove more than an empty result: the target was not contacted at all.
        QCOMPARE(elsewhere.connectionCount(), 0);
    }

    void tooSlow() {
        LocalHttpServer server;
        QVERIFY(server.start());
        server.setSilent(true);
        const auto [bytes, elapsed] = fetch(server.url(QStringLiteral("/a.png")));
        QCOMPARE(bytes, QByteArray());
        // The 20 ms below the limit allow for timer granularity. TimeoutMs also has to stay under
        // the helper's 10 s wait, or the bytes would be "no answer".
        QVERIFY2(
            elapsed >= CoverArtFetch::TimeoutMs - 20 && elapsed < CoverArtFetch::TimeoutMs + 2000,
            qPrintable(QString::number(elapsed)));
    }

    void otherSchemes_data() {
        QTest::addColumn<QString>("url");
        QTest::newRow("file") << "file:///etc/passwd";
        QTest::newRow("ftp") << "ftp://127.0.0.1/a.png";
        QTest::newRow("data") << "data:image/png;base64,iVBORw0KGgo=";
    }
    void otherSchemes() {
        QFETCH(QString, url);
        QCOMPARE(fetch(QUrl(url)).first, QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestCoverArtFetch)
#include "tst_coverartfetch.moc"
