// The discovery texts: the search request, the answers to it, the device description, the
// maker filter and the search target's form, each a table of what a network may send.
#include "devicedescription.h"
#include "receiverdiscovery.h"
#include "ssdpmessage.h"

#include <QTest>

namespace {

const QByteArray GoodAnswer =
    "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nEXT:\r\n"
    "LOCATION: http://127.0.2.7:8080/description.xml\r\n"
    "SERVER: KnOS/3.2 UPnP/1.0 DMP/3.5\r\nST: upnp:rootdevice\r\n"
    "USN: uuid:5f9ec1b3::upnp:rootdevice\r\n\r\n";

// Wraps the fields of one device in an otherwise complete description. The prolog lands between
// the XML declaration and the root element, the one place where a document type may stand, so the
// entity rows pass their DOCTYPE through it.
QByteArray description(const QByteArray& deviceBody, const QByteArray& prolog = {}) {
    return "<?xml version=\"1.0\"?>\n" + prolog +
           "<root xmlns=\"urn:schemas-upnp-org:device-1-0\">"
           "<specVersion><major>1</major><minor>0</minor></specVersion>"
           "<device>" +
           deviceBody + "</device></root>\n";
}

}  // namespace

// Qt Test runs the private slots in the order of their declaration. Where a slot has a partner
// ending in _data, that one runs first and fills the table, and the slot is then called once per
// row, with QFETCH reading the columns by name. A column's type must therefore agree in three
// places: addColumn, the values streamed into the row, and QFETCH.
class TestDiscoveryParsing : public QObject {
    Q_OBJECT

private slots:
    void searchRequestIsByteExact_data();
    void searchRequestIsByteExact();
    void answers_data();
    void answers();
    void locationMustNameTheAnsweringAddress_data();
    void locationMustNameTheAnsweringAddress();
    void descriptions_data();
    void descriptions();
    void makerFilter_data();
    void makerFilter();
    void entryTexts_data();
    void entryTexts();
    void entriesSortByNameThenAddress();
    void searchTargetsAreDottedIpv4_data();
    void searchTargetsAreDottedIpv4();
};

// The expected text is spelled out down to each CRLF and the closing empty line, so a changed
// header order or a missing blank fails. The second row has another host, port and target, which
// shows that HOST and ST come from the arguments while MAN and MX stay the same.
void TestDiscoveryParsing::searchRequestIsByteExact_data() {
    QTest::addColumn<QString>("host");
    // An int, because the rows stream plain integer literals and a column takes exactly its
    // declared type; the test narrows the value to quint16 for the call.
    QTest::addColumn<int>("port");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("root devices on the group")
        << "239.255.255.250" << 1900 << QByteArray("upnp:rootdevice")
        << QByteArray(
               "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\n"
               "MAN: \"ssdp:discover\"\r\nMX: 2\r\nST: upnp:rootdevice\r\n\r\n");
    QTest::newRow("media renderers on a loopback stand-in")
        << "127.0.0.1" << 1901 << QByteArray("urn:schemas-upnp-org:device:MediaRenderer:1")
        << QByteArray(
               "M-SEARCH * HTTP/1.1\r\nHOST: 127.0.0.1:1901\r\n"
               "MAN: \"ssdp:discover\"\r\nMX: 2\r\n"
               "ST: urn:schemas-upnp-org:device:MediaRenderer:1\r\n\r\n");
}

void TestDiscoveryParsing::searchRequestIsByteExact() {
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, expected);
    QCOMPARE(ssdpSearchRequest(QHostAddress(host), quint16(port), target), expected);
}

void TestDiscoveryParsing::answers_data() {
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QString>("location");  // empty: the answer is not taken
    QTest::addColumn<QByteArray>("searchTarget");

    // Compared with QUrl::toString() of the parsed location, so it has to be written in the form
    // in which QUrl gives it back.
    const QString url = QStringLiteral("http://127.0.2.7:8080/description.xml");
    QTest::newRow("a receiver's answer") << GoodAnswer << url << QByteArray("upnp:rootdevice");
    // Covers the lenient side of the parser: header names in mixed case, no blank after the colon
    // of location, surplus blanks around the ST value that must be trimmed, and bare LF line ends.
    QTest::newRow("header names in any case, LF only, HTTP/1.0")
        << QByteArray(
               "HTTP/1.0 200 OK\nlocation:http://127.0.2.7:8080/description.xml\n"
               "St:  upnp:rootdevice  \n\n")
        << url << QByteArray("upnp:rootdevice");
    // ST is optional: without it the answer is still taken and the search target is left empty.
    QTest::newRow("no ST header") << QByteArray("HTTP/1.1 200 OK\r\nLOCATION: " + url.toLatin1() +
                                                "\r\n\r\n")
                                  << url << QByteArray();
    QTest::newRow("bytes after the empty line are ignored")
        << GoodAnswer + "garbage" << url << QByteArray("upnp:rootdevice");

    // Adds a row for a datagram that must be refused. The empty location carries that meaning:
    // answers() derives from it that no value may come back, so a refused row needs no flag of its
    // own.
    auto dropped = [](const char* name, const QByteArray& datagram) {
        QTest::newRow(name) << datagram << QString() << QByteArray();
    };
    dropped("empty", QByteArray());
    // Takes off the last CRLF. The USN line is still ended, but the empty line that closes the
    // headers is gone, as in a datagram that was cut off.
    dropped("not ended by an empty line", QByteArray(GoodAnswer).chopped(2));
    dropped("no line break at all", "HTTP/1.1 200 OK");
    // replace() edits in place and GoodAnswer is const, hence the copy here and in the rows below.
    dropped("another status", QByteArray(GoodAnswer).replace("200 OK", "404 Not Found"));
    // A check that merely looked for "200" at the start of the status would let this one pass.
    dropped("status 2000", QByteArray(GoodAnswer).replace("200 OK", "2000 OK"));
    // The headers, a usable LOCATION among them, are well formed, so the start line alone has to
    // decide the refusal.
    dropped("a search, not an answer",
            "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\n"
            "LOCATION: http://127.0.2.7/\r\n\r\n");
    dropped("an announcement",
            "NOTIFY * HTTP/1.1\r\nLOCATION: http://127.0.2.7:8080/description.xml\r\n\r\n");
    dropped("no LOCATION", "HTTP/1.1 200 OK\r\nST: upnp:rootdevice\r\n\r\n");
    dropped("empty LOCATION", "HTTP/1.1 200 OK\r\nLOCATION:\r\n\r\n");
    // The two names differ in case and still count as the same header. The answer is refused as a
    // whole instead of the first or the last location being picked.
    dropped("two LOCATIONs",
            "HTTP/1.1 200 OK\r\nLOCATION: http://127.0.2.7/a.xml\r\n"
            "Location: http://127.0.2.7/b.xml\r\n\r\n");
    dropped("a line that is not a header", QByteArray(GoodAnswer).replace("EXT:\r\n", "EXT\r\n"));
    dropped("a header name with a blank", QByteArray(GoodAnswer).replace("EXT:", "E XT:"));
    // Turns the line into ": x", which has a colon but nothing before it, so finding a colon is
    // not enough to make a line a header.
    dropped("an empty header name", QByteArray(GoodAnswer).replace("EXT:", ": x"));
    // The length of 9 counts K, n, O, S, the NUL and the four characters "/3.2". Without it the
    // conversion from a C string would stop at the NUL, the value would be plain "KnOS", and the
    // row would test nothing.
    dropped("a control byte in a value",
            QByteArray(GoodAnswer).replace("KnOS/3.2", QByteArray("KnOS\0/3.2", 9)));
    dropped("https", QByteArray(GoodAnswer).replace("http://", "https://"));
    dropped("ftp", QByteArray(GoodAnswer).replace("http://", "ftp://"));
    // Leaves "/description.xml", a path with neither scheme nor host. There is no base to resolve
    // it against, so it is refused.
    dropped("relative", QByteArray(GoodAnswer).replace("http://127.0.2.7:8080", ""));
    dropped("no host", QByteArray(GoodAnswer).replace("127.0.2.7:8080", ""));
    // Opens a bracketed IPv6 host that is never closed, so QUrl cannot make a valid host of it.
    dropped("not a URL", QByteArray(GoodAnswer).replace("http://127.0.2.7", "http://[::1"));
    // The empty line is taken off, a padding header is added and the headers are closed again, so
    // the text stays well formed. The padding value alone is as long as SsdpMaxReplyBytes, which
    // puts the whole datagram above the limit whatever that constant is.
    dropped("oversized",
            GoodAnswer.chopped(2) + "X-PAD: " + QByteArray(SsdpMaxReplyBytes, 'x') + "\r\n\r\n");
}

// A failing QCOMPARE leaves the function, so the fields are read just when a reply was both
// expected and returned; for a refused row the check of has_value() is the whole test.
void TestDiscoveryParsing::answers() {
    QFETCH(QByteArray, datagram);
    QFETCH(QString, location);
    QFETCH(QByteArray, searchTarget);
    const std::optional<SsdpReply> reply = parseSsdpReply(datagram);
    QCOMPARE(reply.has_value(), !location.isEmpty());
    if (reply) {
        QCOMPARE(reply->location.toString(), location);
        QCOMPARE(reply->searchTarget, searchTarget);
    }
}

// Pairs a LOCATION with the address its answer came from. A match needs the same IPv4 address
// written as a literal in the URL; a name does not count, even one that would resolve to the
// sender.
void TestDiscoveryParsing::locationMustNameTheAnsweringAddress_data() {
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<bool>("same");
    QTest::newRow("same address") << "http://127.0.2.7:8080/d.xml"
                                  << "127.0.2.7" << true;
    // A socket open to both IP versions reports IPv4 senders in this mapped form, so the
    // comparison has to see through it.
    QTest::newRow("sender seen as IPv6-mapped") << "http://127.0.2.7:8080/d.xml"
                                                << "::ffff:127.0.2.7" << true;
    QTest::newRow("another address") << "http://127.0.2.8:8080/d.xml"
                                     << "127.0.2.7" << false;
    // Both lie in the loopback network, yet they are different addresses and must not be treated
    // as one host.
    QTest::newRow("another loopback address") << "http://127.0.0.2:8080/d.xml"
                                              << "127.0.0.1" << false;
    QTest::newRow("a host name, even of the same machine") << "http://localhost:8080/d.xml"
                                                           << "127.0.0.1" << false;
    // The host begins with the sender's address but goes on as a domain name, so a comparison by
    // prefix would wrongly accept it.
    QTest::newRow("a host name that looks like the address")
        << "http://127.0.2.7.example:8080/d.xml"
        << "127.0.2.7" << false;
}

void TestDiscoveryParsing::locationMustNameTheAnsweringAddress() {
    QFETCH(QString, location);
    QFETCH(QString, sender);
    QFETCH(bool, same);
    QCOMPARE(locationIsOnHost(QUrl(location), QHostAddress(sender)), same);
}

// Rows with ok set give the three fields as they must look after clean-up, an empty text standing
// for a field the XML lacks. For the others descriptions() stops after has_value() and the three
// texts are not looked at.
void TestDiscoveryParsing::descriptions_data() {
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("friendlyName");
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<QString>("modelName");

    QTest::newRow("a Denon receiver")
        << description(
               "<deviceType>urn:schemas-upnp-org:device:MediaRenderer:1</deviceType>"
               "<friendlyName>Living Room</friendlyName>"
               "<manufacturer>Denon</manufacturer>"
               "<modelName>*AVR-X2700H</modelName>")
        << true << "Living Room"
        << "Denon"
        << "*AVR-X2700H";
    // modelName stands after the embedded device list, so the parser must pass over the inner
    // device and then go on reading at the level of the root device. Taking the last or the first
    // match at any depth would yield a field of the inner device.
    QTest::newRow("fields only from the root device, not embedded ones")
        << description(
               "<friendlyName>Kitchen</friendlyName><manufacturer>Marantz</manufacturer>"
               "<deviceList><device><friendlyName>Zone 2</friendlyName>"
               "<manufacturer>Other</manufacturer><modelName>Z</modelName></device>"
               "</deviceList><modelName>SR6015</modelName>")
        << true << "Kitchen"
        << "Marantz"
        << "SR6015";
    // Entities are resolved and each run of blanks, tabs and line breaks shrinks to one blank: the
    // break and tab before "room" become a single blank, and the ends are trimmed. The absent
    // modelName comes back empty without spoiling the description.
    QTest::newRow("predefined entities, blanks and line breaks")
        << description(
               "<friendlyName>\n  Tom &amp; Jerry&apos;s\n\t room </friendlyName>"
               "<manufacturer> D&amp;M Holdings </manufacturer>")
        << true << "Tom & Jerry's room"
        << "D&M Holdings"
        << "";
    QTest::newRow("without namespace, in CDATA")
        << QByteArray(
               "<root><device><manufacturer><![CDATA[DENON]]></manufacturer>"
               "<friendlyName>Den</friendlyName></device></root>")
        << true << "Den"
        << "DENON"
        << "";
    // Relies on DeviceFieldMaxChars being below 500; with a larger limit the name would not be cut
    // and the expected text would be longer than the input.
    QTest::newRow("a long name is cut")
        << description("<friendlyName>" + QByteArray(500, 'n') +
                       "</friendlyName><manufacturer>Denon</manufacturer>")
        << true << QString(DeviceFieldMaxChars, u'n') << "Denon"
        << "";
    // The limit falls right after the blank: the first DeviceFieldMaxChars characters are the n's
    // and that blank. Trimming must therefore also follow the cut, which leaves one character less
    // than the limit.
    QTest::newRow("a name cut just after a blank keeps no trailing blank")
        << description("<friendlyName>" + QByteArray(DeviceFieldMaxChars - 1, 'n') +
                       " more</friendlyName><manufacturer>Denon</manufacturer>")
        << true << QString(DeviceFieldMaxChars - 1, u'n') << "Denon"
        << "";

    // Invisible characters that act on the text around them go, wherever they stand; other
    // characters beyond the first 65,536 stay whole.
    QTest::newRow("direction embeddings and overrides removed")
        << description(
               "<friendlyName>&#x202E;A&#x202A;B&#x202B;C&#x202C;D&#x202D;E</friendlyName>"
               "<manufacturer>Denon</manufacturer><modelName>X&#x202E;</modelName>")
        << true << "ABCDE"
        << "Denon"
        << "X";
    QTest::newRow("direction isolates and marks removed")
        << description(
               "<friendlyName>&#x2066;A&#x2067;B&#x2068;C&#x2069;D&#x200E;E&#x200F;F&#x61C;"
               "</friendlyName><manufacturer>Denon</manufacturer>")
        << true << "ABCDEF"
        << "Denon"
        << "";
    // The maker's name has such a character in its middle and must still come out whole, since
    // isSupportedReceiverMaker() looks for the name as connected text.
    QTest::newRow("zero-width characters removed")
        << description(
               "<friendlyName>&#xFEFF;Den&#x200B;&#x200C;&#x200D;&#x2060;</friendlyName>"
               "<manufacturer>De&#x200B;non</manufacturer>")
        << true << "Den"
        << "Denon"
        << "";
    // Taking out the character between "Living" and "Room" leaves two blanks side by side, so
    // blanks have to be merged across removed characters. The same holds at both ends, where
    // nothing but blanks remains to be trimmed.
    QTest::newRow("format characters beside blanks leave one blank")
        << description(
               "<friendlyName> &#x202E; Living &#x200B; Room &#x2069;</friendlyName>"
               "<manufacturer>Marantz</manufacturer>")
        << true << "Living Room"
        << "Marantz"
        << "";
    // All three characters take two UTF-16 units in a QString. A filter that judged single units
    // would miss the two format characters, and one that dropped surrogates would lose the symbol.
    QTest::newRow("a format character beyond the first plane removed, a symbol kept")
        << description(
               "<friendlyName>Den &#x1F3B5;&#xE0001;&#xE0065;</friendlyName>"
               "<manufacturer>Denon</manufacturer>")
        << true << QStringLiteral("Den \U0001F3B5") << "Denon"
        << "";

    auto dropped = [](const char* name, const QByteArray& xml) {
        QTest::newRow(name) << xml << false << QString() << QString() << QString();
    };
    // The field is there but empty once cleaned, and it is then treated like a missing
    // manufacturer.
    dropped("a manufacturer of format characters only",
            description("<manufacturer>&#x202E;&#x200B;</manufacturer>"));
    dropped("empty", QByteArray());
    dropped("not XML", "<html><body>Not Found</body>");
    dropped("plain text", "404 page not found\n");
    // The text ends in "</device></root>" and a line break, 17 characters. Taking off 10 leaves
    // "</devic", so the manufacturer has been read in full before the error shows; a result
    // gathered so far must not be returned.
    dropped("cut short", description("<manufacturer>Denon</manufacturer>").chopped(10));
    dropped("no device", "<root><specVersion><major>1</major></specVersion></root>");
    // The device sits one level too deep. Its place below the root counts, not merely its element
    // name.
    dropped("device not under the root",
            "<root><x><device><manufacturer>Denon</manufacturer>"
            "</device></x></root>");
    // A name without a maker is not enough: the maker decides whether a receiver is kept, so a
    // description lacking it is refused.
    dropped("no manufacturer", description("<friendlyName>Living Room</friendlyName>"));
    dropped("markup inside a field", description("<manufacturer><b>Denon</b></manufacturer>"));
    dropped("an entity declaration", description("<manufacturer>&maker;</manufacturer>",
                                                 "<!DOCTYPE root [<!ENTITY maker \"Denon\">]>"));
    dropped("nested entities (billion laughs)",
            description("<friendlyName>&lol3;</friendlyName><manufacturer>Denon</manufacturer>",
                        "<!DOCTYPE root [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;&lol;\">"
                        "<!ENTITY lol3 \"&lol2;&lol2;&lol2;\">]>"));
    dropped("an external entity",
            description("<manufacturer>&ext;</manufacturer>",
                        "<!DOCTYPE root [<!ENTITY ext SYSTEM \"file:///etc/passwd\">]>"));
    // Declares nothing and the fields are plain, yet it is refused: the document type itself is
    // the reason, not what it contains.
    dropped("a document type without entities",
            description("<manufacturer>Denon</manufacturer>", "<!DOCTYPE root>"));
    dropped("an undeclared entity", description("<manufacturer>&maker;</manufacturer>"));
}

void TestDiscoveryParsing::descriptions() {
    QFETCH(QByteArray, xml);
    QFETCH(bool, ok);
    QFETCH(QString, friendlyName);
    QFETCH(QString, manufacturer);
    QFETCH(QString, modelName);
    const std::optional<DeviceDescription> parsed = parseDeviceDescription(xml);
    QCOMPARE(parsed.has_value(), ok);
    if (parsed) {
        QCOMPARE(parsed->friendlyName, friendlyName);
        QCOMPARE(parsed->manufacturer, manufacturer);
        QCOMPARE(parsed->modelName, modelName);
    }
}

// A maker is kept when one of the two supported names occurs anywhere in the text, in any mixture
// of cases. The parent company's own name contains neither and is dropped, as is a name that is
// one letter off.
void TestDiscoveryParsing::makerFilter_data() {
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<bool>("kept");
    QTest::newRow("Denon") << "Denon" << true;
    QTest::newRow("DENON") << "DENON" << true;
    QTest::newRow("Marantz") << "Marantz" << true;
    QTest::newRow("marantz inside") << "Sound United (mArAnTz)" << true;
    QTest::newRow("Denon Electronics") << "Denon Electronics (USA), LLC" << true;
    QTest::newRow("another maker") << "Yamaha Corporation" << false;
    QTest::newRow("the parent company alone") << "D&M Holdings Inc." << false;
    QTest::newRow("a near miss") << "Denom" << false;
    QTest::newRow("empty") << "" << false;
}

void TestDiscoveryParsing::makerFilter() {
    QFETCH(QString, manufacturer);
    QFETCH(bool, kept);
    QCOMPARE(isSupportedReceiverMaker(manufacturer), kept);
}

// Fixes the visible form: name, model in parentheses, a dash and the address. A missing part takes
// its punctuation with it, and a model without a name moves to the front and loses its
// parentheses.
void TestDiscoveryParsing::entryTexts_data() {
    QTest::addColumn<QString>("friendlyName");
    QTest::addColumn<QString>("modelName");
    QTest::addColumn<QString>("text");
    QTest::newRow("name and model") << "Living Room"
                                    << "SR6015"
                                    << "Living Room (SR6015) - 127.0.2.7";
    QTest::newRow("no model") << "Living Room"
                              << ""
                              << "Living Room - 127.0.2.7";
    QTest::newRow("no name") << ""
                             << "SR6015"
                             << "SR6015 - 127.0.2.7";
    QTest::newRow("neither") << ""
                             << ""
                             << "127.0.2.7";
}

void TestDiscoveryParsing::entryTexts() {
    QFETCH(QString, friendlyName);
    QFETCH(QString, modelName);
    QFETCH(QString, text);
    // The inner braces fill the description by position: friendly name, manufacturer, model. All
    // three are strings, so reordering those members would still compile and mix them up here. The
    // manufacturer is set but does not show in the entry text.
    const DiscoveredReceiver receiver{QHostAddress(QStringLiteral("127.0.2.7")).toIPv4Address(),
                                      {friendlyName, QStringLiteral("Denon"), modelName}};
    QCOMPARE(receiverEntryText(receiver), text);
}

void TestDiscoveryParsing::entriesSortByNameThenAddress() {
    auto receiver = [](const char* address, const char* name) {
        return DiscoveredReceiver{QHostAddress(QString::fromLatin1(address)).toIPv4Address(),
                                  {QString::fromLatin1(name), QStringLiteral("Denon"), {}}};
    };
    // The input separates the right order from two near ones. By character code the lower-case
    // "kitchen" would come last, but ignoring case it falls between "Bedroom" and "Living Room".
    // Of the two bedrooms the one ending in 9 goes before the one ending in 10, which holds for
    // numbers but not for texts.
    QList<DiscoveredReceiver> list = {
        receiver("127.0.2.30", "kitchen"), receiver("127.0.2.9", "Bedroom"),
        receiver("127.0.2.10", "Bedroom"), receiver("127.0.2.1", "Living Room")};
    // std::sort needs a strict ordering from receiverEntryLess: for two equal entries it must
    // return false both ways.
    std::sort(list.begin(), list.end(), receiverEntryLess);
    QStringList texts;
    for (const DiscoveredReceiver& r : list) {
        texts << receiverEntryText(r);
    }
    QCOMPARE(texts, QStringList({"Bedroom - 127.0.2.9", "Bedroom - 127.0.2.10",
                                 "kitchen - 127.0.2.30", "Living Room - 127.0.2.1"}));
}

void TestDiscoveryParsing::searchTargetsAreDottedIpv4_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("loopback") << "127.0.0.5" << true;
    QTest::newRow("the SSDP group") << "239.255.255.250" << true;
    QTest::newRow("a name") << "receiver.local" << false;
    // Older address parsers read this shorthand as a full loopback address; here all four numbers
    // must be written out.
    QTest::newRow("short form") << "127.1" << false;
    QTest::newRow("out of range") << "256.1.1.1" << false;
    QTest::newRow("space before") << " 127.0.0.5" << false;
    // The NUL becomes part of the QString. Code that handed the text on as a C string would see a
    // valid address ending at the NUL and miss the rest.
    QTest::newRow("NUL and more") << QStringLiteral("127.0.0.5") + QChar(0) + "x" << false;
    QTest::newRow("IPv6") << "::1" << false;
    QTest::newRow("empty") << "" << false;
}

void TestDiscoveryParsing::searchTargetsAreDottedIpv4() {
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QCOMPARE(isDottedIpv4Address(text), accepted);
}

// The test class carries Q_OBJECT inside a .cpp file, so the moc output has to be included below
// it; without that the class's meta-object would be undefined at link time.
QTEST_MAIN(TestDiscoveryParsing)
#include "tst_discoveryparsing.moc"
