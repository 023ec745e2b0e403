// The search engine against a scripted SSDP responder and description servers on loopback:
// what it finds, what it drops, what it never fetches, and that it always ends in time.
#include "localhttpserver.h"
#include "receiverdiscovery.h"
#include "scriptedresponder.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Handed to setTimings() to keep the rows short. Together with the fetch time-out and 2000 ms of
// slack it gives answersFromTheNetwork() its upper bound: 500 + 800 + 2000 = 3300 ms.
constexpr int CollectMs = 500;
constexpr int FetchTimeoutMs = 800;

// The tests bind several loopback addresses besides the usual one. Linux accepts the whole
// loopback network without set-up; other systems may need the extra addresses configured first.
const QHostAddress AddressA(QStringLiteral("127.0.0.1"));  // the responder's own address
const QHostAddress AddressB(QStringLiteral("127.0.0.3"));  // a second device
const QHostAddress AddressX(QStringLiteral("127.0.0.2"));  // a third party nobody answers from

// The location is inserted as given. In the table it is still a placeholder such as {A}, because
// the ports of the servers are not known until the test itself runs.
QByteArray answer(const QByteArray& location) {
    return "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nEXT:\r\nLOCATION: " + location +
           "\r\nSERVER: Linux UPnP/1.0\r\nST: upnp:rootdevice\r\n"
           "USN: uuid:5f9ec1b3::upnp:rootdevice\r\n\r\n";
}

// Some rows edit the result by searching for "<deviceType>" or "<root", so both have to stay in
// it.
QByteArray description(const QByteArray& name, const QByteArray& maker, const QByteArray& model) {
    return "<?xml version=\"1.0\"?>\n<root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device>"
           "<deviceType>urn:schemas-upnp-org:device:MediaRenderer:1</deviceType>"
           "<friendlyName>" +
           name + "</friendlyName><manufacturer>" + maker + "</manufacturer><modelName>" + model +
           "</modelName></device></root>\n";
}

// The length is taken from the body at the time of the call, so a change to the body has to be
// made before it is wrapped here; rows that edit the result afterwards touch headers alone.
QByteArray xmlReply(const QByteArray& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// How the server on the first address behaves: it sends its reply, never replies, or leaves the
// connection open after sending less than it promised. The table holds the value as an int, and
// the test turns it into two switches on httpA.
enum ServerMode { Answers, Silent, StallsMidBody };

// One answer of the script: which loopback address sends it, and the datagram, in which
// {A}, {B} and {X} stand for description URLs on the three addresses.
using Script = QList<QPair<char, QByteArray>>;

// Keeps the order of the list, so comparing the result with a row's entries checks the sorting as
// well as the texts.
QStringList entryTexts(const QList<DiscoveredReceiver>& receivers) {
    QStringList texts;
    for (const DiscoveredReceiver& receiver : receivers) {
        texts << receiverEntryText(receiver);
    }
    return texts;
}

}  // namespace

// Makes the alias known to Qt's meta-type system for use as a test column. The macro specialises a
// Qt template and so must stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Script)

class TestReceiverDiscovery : public QObject {
    Q_OBJECT

private slots:
    void answersFromTheNetwork_data();
    void answersFromTheNetwork();
    void searchesBothDeviceKindsForThreeSeconds();
    void aSecondStartWhileSearchingDoesNothing();
    void aFloodIsBoundedTo64Addresses();
};

// Each row gives the datagrams to send, what the servers on the first two addresses reply, the
// entries expected and how many requests each of these two servers must see. The counts matter as
// much as the entries: an empty list alone would not tell a description that was refused from one
// that was never asked for.
void TestReceiverDiscovery::answersFromTheNetwork_data() {
    QTest::addColumn<Script>("script");
    QTest::addColumn<QByteArray>("replyA");
    QTest::addColumn<int>("modeA");
    QTest::addColumn<QByteArray>("replyB");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("fetchesA");
    QTest::addColumn<int>("fetchesB");

    const QByteArray denon = xmlReply(description("Living Room", "Denon", "AVR-X2700H"));
    const QByteArray marantz = xmlReply(description("Den", "MARANTZ", "SR6015"));
    const QByteArray none;
    const Script fromA = {{'a', answer("{A}")}};

    QTest::newRow("Denon found") << fromA << denon << int(Answers) << none
                                 << QStringList{"Living Room (AVR-X2700H) - 127.0.0.1"} << 1 << 0;
    QTest::newRow("Marantz found") << fromA << marantz << int(Answers) << none
                                   << QStringList{"Den (SR6015) - 127.0.0.1"} << 1 << 0;
    QTest::newRow("another maker dropped")
        << fromA << xmlReply(description("TV", "Samsung Electronics", "UE55")) << int(Answers)
        << none << QStringList{} << 1 << 0;
    // The third server holds the same good description, so a search that followed the foreign
    // location would show up twice, as an unexpected entry and as a connection there.
    QTest::newRow("LOCATION naming another host: nothing fetched")
        << Script{{'a', answer("{X}")}} << denon << int(Answers) << none << QStringList{} << 0 << 0;
    // Both servers hold a good description. The sender has one too, but its answer points
    // elsewhere, and the search must neither follow it nor try the sender instead.
    QTest::newRow("LOCATION naming the other device: nothing fetched")
        << Script{{'b', answer("{A}")}} << denon << int(Answers) << denon << QStringList{} << 0
        << 0;

    const QByteArray good = answer("{A}");
    // For answers that must fail while being parsed: a good description is waiting, and the fetch
    // count of 0 proves that the search never went for it.
    auto malformed = [&](const char* name, const QByteArray& datagram) {
        QTest::newRow(name) << Script{{'a', datagram}} << denon << int(Answers) << none
                            << QStringList{} << 0 << 0;
    };
    malformed("malformed: no LOCATION", "HTTP/1.1 200 OK\r\nST: upnp:rootdevice\r\n\r\n");
    malformed("malformed: status 500", QByteArray(good).replace("200 OK", "500 Error"));
    malformed("malformed: header without colon", QByteArray(good).replace("EXT:", "EXT"));
    malformed("malformed: not ended", QByteArray(good).chopped(2));
    malformed("malformed: https LOCATION", QByteArray(good).replace("{A}", "https{A}"));
    // The length is needed because the data starts with a NUL: 3 binary bytes, 15 for the status
    // line and 4 for the line ends make 22.
    malformed("malformed: binary", QByteArray("\x00\xff\x10HTTP/1.1 200 OK\r\n\r\n", 22));

    // Two datagrams come from one address, the first without the colon after EXT. An address may
    // be marked as seen only once an answer from it has been accepted, or the good one behind it
    // would be lost.
    QTest::newRow("a malformed answer does not use up the address")
        << Script{{'a', QByteArray(good).replace("EXT:", "EXT")}, {'a', good}} << denon
        << int(Answers) << none << QStringList{"Living Room (AVR-X2700H) - 127.0.0.1"} << 1 << 0;

    // For descriptions that are requested and then refused, hence one fetch and no entry. The
    // answer itself is good in each of these rows.
    auto dropped = [&](const char* name, const QByteArray& replyA, ServerMode mode) {
        QTest::newRow(name) << fromA << replyA << int(mode) << none << QStringList{} << 1 << 0;
    };
    // The 70000 blanks stand between two elements, where XML allows them, so the description is
    // sound apart from its size. It is sent once with its length announced and once without, where
    // the excess can be noticed only while the body arrives.
    const QByteArray huge = description("Big", "Denon", "X")
                                .replace("<deviceType>", QByteArray(70000, ' ') + "<deviceType>");
    dropped("description huge", xmlReply(huge), Answers);
    dropped("description huge, no length given",
            "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n\r\n" + huge,
            Answers);
    dropped("description slow: never answered", denon, Silent);
    // Puts a 9 in front of the real length: the 268 bytes of this description are announced as
    // 9268. With the connection held open the rest never comes, and the fetch time-out has to end
    // the wait.
    dropped("description slow: stalls mid-body",
            QByteArray(denon).replace("Content-Length: ", "Content-Length: 9"), StallsMidBody);
    // The body is a perfectly good description, so the status code must be what causes the
    // refusal.
    dropped("description 404",
            LocalHttpServer::httpReply(404, "Not Found",
                                       description("Living Room", "Denon", "AVR-X2700H")),
            Answers);
    // Points back to the same server, so following the redirect would raise the fetch count above
    // 1 and fail the row.
    dropped("description redirected",
            LocalHttpServer::httpReply(301, "Moved", {}, "Location: /description.xml\r\n"),
            Answers);
    dropped("description not XML", xmlReply("<html><body>Denon</body>"), Answers);
    // Packed although the request asked for the body as it is: never unpacked, never read,
    // whatever it holds.
    const auto encoded = [&](const QByteArray& encoding) {
        // Changes the header alone; the body stays plain XML. A search that ignored the declared
        // encoding would read it without trouble and list the receiver.
        return QByteArray(denon).replace("Content-Type:",
                                         "Content-Encoding: " + encoding + "\r\nContent-Type:");
    };
    dropped("description gzip-encoded", encoded("gzip"), Answers);
    dropped("description deflate-encoded", encoded("deflate"), Answers);
    dropped("description in an unknown encoding", encoded("x-merido"), Answers);
    dropped("description with an entity declaration",
            xmlReply(description("&n;", "Denon", "X")
                         .replace("<root", "<!DOCTYPE root [<!ENTITY n \"Evil\">]><root")),
            Answers);

    // The value has blanks around it and a capital letter; both must be overlooked, since it says
    // the body is not packed.
    QTest::newRow("description declared unencoded")
        << fromA << encoded(" Identity ") << int(Answers) << none
        << QStringList{"Living Room (AVR-X2700H) - 127.0.0.1"} << 1 << 0;
    // The second location is a different URL on the same host, so duplicates have to be recognised
    // by the address of the sender and not by the text of the location.
    QTest::newRow("same receiver twice: one entry, one fetch")
        << Script{{'a', good}, {'a', answer("{A}/other.xml")}} << denon << int(Answers) << none
        << QStringList{"Living Room (AVR-X2700H) - 127.0.0.1"} << 1 << 0;
    // The first device is scripted first but sorts last by name, so the expected order cannot come
    // from the order of arrival.
    QTest::newRow("two receivers: two entries, sorted by name")
        << Script{{'a', good}, {'b', answer("{B}")}}
        << xmlReply(description("Zone Two", "Denon", "AVR-X2700H")) << int(Answers)
        << xmlReply(description("Bedroom", "Marantz", "NR1711"))
        << QStringList{"Bedroom (NR1711) - 127.0.0.3", "Zone Two (AVR-X2700H) - 127.0.0.1"} << 1
        << 1;
}

void TestReceiverDiscovery::answersFromTheNetwork() {
    QFETCH(Script, script);
    QFETCH(QByteArray, replyA);
    QFETCH(int, modeA);
    QFETCH(QByteArray, replyB);
    QFETCH(QStringList, entries);
    QFETCH(int, fetchesA);
    QFETCH(int, fetchesB);

    LocalHttpServer httpA;
    LocalHttpServer httpB;
    LocalHttpServer httpX;
    // Port 0 lets the system pick a free port. The servers must be listening before the script is
    // filled in, since serverPort() has no usable value until then.
    QVERIFY(httpA.listen(AddressA, 0));
    QVERIFY(httpB.listen(AddressB, 0));
    QVERIFY(httpX.listen(AddressX, 0));
    httpA.setReply(replyA);
    httpA.setSilent(modeA == Silent);
    httpA.setKeepOpen(modeA == StallsMidBody);
    httpB.setReply(replyB);
    httpX.setReply(replyA);

    auto url = [](const QHostAddress& host, quint16 port) {
        return "http://" + host.toString().toLatin1() + ':' + QByteArray::number(port) +
               "/description.xml";
    };
    ScriptedResponder responder;
    QVERIFY(responder.start());
    // Fills the placeholders with the real URLs in a copy of each datagram. The letter picks the
    // sending address: 'a' the first, anything else the second.
    for (const auto& [from, datagram] : script) {
        QByteArray text = datagram;
        text.replace("{A}", url(AddressA, httpA.serverPort()));
        text.replace("{B}", url(AddressB, httpB.serverPort()));
        text.replace("{X}", url(AddressX, httpX.serverPort()));
        QVERIFY(responder.addAnswer(from == 'a' ? AddressA : AddressB, text));
    }

    ReceiverDiscovery discovery;
    // Points the search at the responder instead of the multicast group, so the requests stay on
    // loopback.
    discovery.setTarget(AddressA, responder.port());
    discovery.setTimings(CollectMs, FetchTimeoutMs);
    // Both spies are connected before start(), so no early signal is missed.
    QSignalSpy found(&discovery, &ReceiverDiscovery::receiverFound);
    QSignalSpy finished(&discovery, &ReceiverDiscovery::finished);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(discovery.start());
    QVERIFY(discovery.isRunning());
    // Runs the event loop until the signal comes. wait() counts new emissions alone, so this also
    // requires that finished is not emitted from within start(). The 10 seconds are merely a stop
    // for a hanging search; the real bound is checked next.
    QVERIFY(finished.wait(10000));
    // Collecting, then at most one fetch time-out, however the servers behave (with room for a
    // busy machine).
    QVERIFY2(clock.elapsed() < CollectMs + FetchTimeoutMs + 2000,
             qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!discovery.isRunning());
    QCOMPARE(finished.count(), 1);

    QCOMPARE(entryTexts(discovery.receivers()), entries);
    // One signal per listed receiver: a duplicate or a dropped device must not be announced
    // either.
    QCOMPARE(found.count(), entries.size());
    // Cut off mid-body by a server that marks the end by closing, Qt's HTTP client may ask once
    // more on a new connection; the description is dropped either way.
    if (QByteArray(QTest::currentDataTag()) == "description huge, no length given") {
        QVERIFY(httpA.requestLines().size() >= fetchesA);
        QVERIFY(httpA.requestLines().size() <= fetchesA + 1);
    } else {
        QCOMPARE(httpA.requestLines().size(), fetchesA);
    }
    QCOMPARE(httpB.requestLines().size(), fetchesB);
    // Counts connections rather than requests, so even opening one to the third party without
    // sending anything would fail.
    QCOMPARE(httpX.connectionCount(), 0);
    for (const QByteArray& line : httpA.requestLines() + httpB.requestLines()) {
        QVERIFY2(line.startsWith("GET /description.xml") || line.startsWith("GET /other.xml"),
                 line.constData());
    }
    // Every fetch asks for the body as it is, and for nothing else.
    for (const QByteArray& head : httpA.requestHeads() + httpB.requestHeads()) {
        QByteArrayList encodings;
        // Splitting at LF leaves the CR at the end of each line; trimmed() removes it along with
        // the blank after the colon.
        for (const QByteArray& line : head.split('\n')) {
            if (line.toLower().startsWith("accept-encoding:")) {
                encodings << line.mid(line.indexOf(':') + 1).trimmed();
            }
        }
        // Comparing the whole list asks for exactly one such header with exactly this value. A
        // missing header, a second one or a value like "gzip, identity" all fail.
        QVERIFY2(encodings == QByteArrayList{"identity"}, head.constData());
    }
}

// Leaves out setTimings() to measure the built-in collecting time. No answers are scripted, so
// there is nothing to fetch and the time until finished is the collecting alone. The lower bound
// lies 100 ms under three seconds for timers that fire slightly early, the upper one leaves room
// for a busy machine.
void TestReceiverDiscovery::searchesBothDeviceKindsForThreeSeconds() {
    ScriptedResponder responder;
    QVERIFY(responder.start());
    ReceiverDiscovery discovery;
    discovery.setTarget(AddressA, responder.port());
    QSignalSpy finished(&discovery, &ReceiverDiscovery::finished);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(discovery.start());
    QVERIFY(finished.wait(8000));
    QVERIFY2(clock.elapsed() >= 2900 && clock.elapsed() < 5500,
             qPrintable(QString::number(clock.elapsed())));
    QVERIFY(discovery.receivers().isEmpty());

    const QByteArray host = "HOST: 127.0.0.1:" + QByteArray::number(responder.port()) + "\r\n";
    // Compares the complete list, so it fixes the number of requests and their order as well as
    // their bytes: root devices first, then media renderers, each sent once.
    QCOMPARE(
        responder.requests(),
        QList<QByteArray>({"M-SEARCH * HTTP/1.1\r\n" + host +
                               "MAN: \"ssdp:discover\"\r\nMX: 2\r\nST: upnp:rootdevice\r\n\r\n",
                           "M-SEARCH * HTTP/1.1\r\n" + host +
                               "MAN: \"ssdp:discover\"\r\nMX: 2\r\n"
                               "ST: urn:schemas-upnp-org:device:MediaRenderer:1\r\n\r\n"}));
}

void TestReceiverDiscovery::aSecondStartWhileSearchingDoesNothing() {
    LocalHttpServer http;
    QVERIFY(http.listen(AddressA, 0));
    http.setReply(xmlReply(description("Living Room", "Denon", "AVR-X2700H")));
    ScriptedResponder responder;
    QVERIFY(responder.start());
    QVERIFY(responder.addAnswer(
        AddressA, answer("http://127.0.0.1:" + QByteArray::number(http.serverPort()) + "/d")));
    ReceiverDiscovery discovery;
    discovery.setTarget(AddressA, responder.port());
    discovery.setTimings(CollectMs, FetchTimeoutMs);
    QSignalSpy finished(&discovery, &ReceiverDiscovery::finished);
    QVERIFY(discovery.start());
    // Runs the event loop until the receiver is listed, which must happen while the search is
    // still going on. The second start() then meets a search that already has a result to lose.
    QTRY_COMPARE(discovery.receivers().size(), 1);
    QVERIFY(!discovery.start());
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.count(), 1);
    // Two requests belong to one search, one per device kind. Four would mean that the refused
    // start() had sent its own.
    QCOMPARE(responder.requests().size(), 2);
    QCOMPARE(discovery.receivers().size(), 1);
    QCOMPARE(http.requestLines().size(), 1);

    // Once over, a new search starts afresh and finds the receiver again.
    QVERIFY(discovery.start());
    QVERIFY(finished.wait(5000));
    // Two more requests on top of the first two. The list must still hold one entry, so results of
    // the earlier search are not carried over beside the new one.
    QCOMPARE(responder.requests().size(), 4);
    QCOMPARE(discovery.receivers().size(), 1);
}

void TestReceiverDiscovery::aFloodIsBoundedTo64Addresses() {
    // Must be larger than ReceiverDiscovery::MaxAddresses, otherwise the limit is never reached
    // and both comparisons at the end fail.
    constexpr int Devices = 70;
    std::vector<std::unique_ptr<LocalHttpServer>> servers;
    ScriptedResponder responder;
    QVERIFY(responder.start());
    // A search sends two requests; this keeps the devices from answering both and doubling the
    // flood.
    responder.setAnswerFirstRequestOnly(true);
    for (int i = 1; i <= Devices; ++i) {
        const QHostAddress address(QStringLiteral("127.0.1.%1").arg(i));
        // Each device has its own address and server. The servers are held by pointer and stay
        // alive in the vector, because one destroyed at the end of its loop pass would no longer
        // be there when its description is asked for.
        auto server = std::make_unique<LocalHttpServer>();
        QVERIFY(server->listen(address, 0));
        server->setReply(xmlReply(description("Receiver", "Denon", "AVR")));
        QVERIFY(responder.addAnswer(address,
                                    answer("http://" + address.toString().toLatin1() + ':' +
                                           QByteArray::number(server->serverPort()) + "/d.xml")));
        servers.push_back(std::move(server));
    }
    ReceiverDiscovery discovery;
    discovery.setTarget(AddressA, responder.port());
    // More generous than in the other tests, because dozens of fetches share the time. Together
    // they make 6500 ms, well within the wait of 15000 ms.
    discovery.setTimings(1500, 5000);
    QSignalSpy finished(&discovery, &ReceiverDiscovery::finished);
    QVERIFY(discovery.start());
    QVERIFY(finished.wait(15000));
    int fetched = 0;
    for (const auto& server : servers) {
        // Summing connections over all servers shows that the limit holds for fetching itself and
        // is not just applied to the list afterwards.
        fetched += server->connectionCount();
    }
    QCOMPARE(fetched, ReceiverDiscovery::MaxAddresses);
    // All receivers bear the same name and model, so they must be kept apart by address; merging
    // equal texts would leave a single entry.
    QCOMPARE(discovery.receivers().size(), ReceiverDiscovery::MaxAddresses);
}

QTEST_MAIN(TestReceiverDiscovery)
#include "tst_receiverdiscovery.moc"
