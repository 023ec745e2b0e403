/*
 * Tests IniStore, which holds a settings file in memory: bytes enter through fromBytes or load,
 * values are read and written by section and key, and toBytes or save gives the file back. Many
 * tests compare the rendered bytes exactly, because a write must leave lines it does not concern
 * in place. Tests that touch the disk each use a temporary folder of their own. Two tests change
 * state of the whole process, the file size limit and the static file reader, and put it back
 * before they end.
 */
#include <sys/resource.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <limits>

#include "inistore.h"

namespace {

// What a first run leaves behind after one FM preset was added and no option ticked.
const QByteArray kFirstRunFile =
    "[Device]\n"
    "IP_Address=192.168.3.4\n"
    "\n"
    "[Stations]\n"
    "Count=1\n"
    "Band_1=FM\n"
    "Frequency_1=96.3\n"
    "Name_1=Heart\n"
    "\n"
    "[Options]\n"
    "No_Update_Check=0\n"
    "Auto_Connect=0\n";

// The order of the calls matters on an empty store: sections and keys are laid out in the order
// they are first written, and kFirstRunFile expects exactly this order. On a store that already
// holds these values the calls change nothing.
void writeFirstRunValues(IniStore& store) {
    store.writeString("Device", "IP_Address", "192.168.3.4");
    store.writeInteger("Stations", "Count", 1);
    store.writeString("Stations", "Band_1", "FM");
    store.writeString("Stations", "Frequency_1", "96.3");
    store.writeString("Stations", "Name_1", "Heart");
    store.writeBool("Options", "No_Update_Check", false);
    store.writeBool("Options", "Auto_Connect", false);
}

// A file that cannot be opened gives an empty result, the same as an empty file, so tests that
// care about the difference check for the file separately.
QByteArray fileContent(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The size check covers what QFile accepted; the data is flushed when the file object is destroyed
// on return, so a caller can read the path straight away.
bool writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Hidden and system entries are included so that a temporary file left behind by a save shows up
// whatever its name.
QStringList folderEntries(const QString& path) {
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                QDir::NoDotAndDotDot);
}

// Lowers this process's file size limit so that writes past it fail with EFBIG instead of
// raising SIGXFSZ; restores both on destruction.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t maxBytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // The signal is ignored before the limit drops, because its default action would end the
        // test program at the first write past the limit.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the
        // soft one again without special rights.
        lowered.rlim_cur = maxBytes;
        active_ = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit() {
        // The limit goes back first and the signal handler second, so there is no moment with a
        // low limit and a deadly signal.
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    // False when the system refused the new limit; a test must check it, since a save would then
    // simply succeed.
    bool isActive() const { return active_; }

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = SIG_DFL;
    bool active_ = false;
};

}  // namespace

// A slot whose name ends in _data fills a table, and Qt Test runs the slot of the same name
// without the ending once for each row. Every row builds its own store, so rows do not affect each
// other.
class TestIniStore : public QObject {
    Q_OBJECT

private slots:
    void firstRunFileByteForByte();
    void firstRunFileRewrittenUnchanged();
    void readString_data();
    void readString();
    void readInteger_data();
    void readInteger();
    void readBool_data();
    void readBool();
    void writesKeepEverythingElse();
    void repeatedNamesFirstIsWritten();
    void stalePresetKeysSurvive();
    void writtenValuesReadBack();
    void lineBreakInValueStaysOnOneLine();
    void renderingIsStable_data();
    void renderingIsStable();
    void isModified_data();
    void isModified();
    void loadMissingFile();
    void loadReplacesContent();
    void loadUnreadablePath();
    void saveAndLoadRoundTrip();
    void saveReplacesWholeFile();
    void saveFailsWithoutLeavingFile_data();
    void saveFailsWithoutLeavingFile();
    void failedWriteKeepsPreviousFile();
    void mixedEncodingsKeepTheirBytes();
    void byteOrderMarksAtTheStart_data();
    void byteOrderMarksAtTheStart();
    void fileReaderSeam();
};

void TestIniStore::firstRunFileByteForByte() {
    IniStore store;
    // A store without content renders to no bytes at all, not even a line break.
    QCOMPARE(store.toBytes(), QByteArray());
    writeFirstRunValues(store);
    QCOMPARE(store.toBytes(), kFirstRunFile);
    QVERIFY(store.isModified());
}

void TestIniStore::firstRunFileRewrittenUnchanged() {
    QByteArray crlf = kFirstRunFile;
    crlf.replace("\n", "\r\n");
    IniStore store = IniStore::fromBytes(crlf);
    QVERIFY(!store.isModified());
    writeFirstRunValues(store);
    // Writing a value equal to the stored one does not count as a change, so a program can write
    // all its settings and still see that nothing needs saving.
    QVERIFY(!store.isModified());
    // The input had CRLF line ends and the output has LF. The rendered bytes can thus differ from
    // the bytes read although isModified is false.
    QCOMPARE(store.toBytes(), kFirstRunFile);
}

// The test passes "default" as the fallback. A row that expects "default" therefore says the key
// must not be found, while a row that expects an empty string says it is found with an empty
// value.
void TestIniStore::readString_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    // The rows below append a value and its line break to this beginning.
    const QByteArray stations = "[Stations]\nName_1=";
    QTest::newRow("exact names") << kFirstRunFile << "Stations"
                                 << "Name_1"
                                 << "Heart";
    // Section and key names match without regard to case, whichever side has the other spelling;
    // the next row tests it the other way round.
    QTest::newRow("names in file lower case") << QByteArray("[stations]\ncount=3\n") << "Stations"
                                              << "Count"
                                              << "3";
    QTest::newRow("names asked upper case") << kFirstRunFile << "DEVICE"
                                            << "IP_ADDRESS"
                                            << "192.168.3.4";
    QTest::newRow("quotes kept") << stations + "\"Heart FM\"\n"
                                 << "Stations"
                                 << "Name_1"
                                 << "\"Heart FM\"";
    QTest::newRow("single quotes kept") << stations + "'Heart'\n"
                                        << "Stations"
                                        << "Name_1"
                                        << "'Heart'";
    // The first equals sign separates key and value, and later ones belong to the value:
    // Name_1=Rock=Pop gives Rock=Pop.
    QTest::newRow("equals sign in value") << stations + "Rock=Pop\n"
                                          << "Stations"
                                          << "Name_1"
                                          << "Rock=Pop";
    // The line in the file is Name_1===. The first sign is the separator, which leaves two for the
    // value.
    QTest::newRow("value of equals signs") << stations + "==\n"
                                           << "Stations"
                                           << "Name_1"
                                           << "==";
    QTest::newRow("blanks around key and value")
        << QByteArray("[Stations]\n  Name_1 =   Heart FM  \n") << "Stations"
        << "Name_1"
        << "Heart FM";
    // Control characters are trimmed like blanks: the tab and \x01 before the key and the tab and
    // \x1f after the value all go.
    QTest::newRow("control characters at line ends")
        << QByteArray("[Stations]\n\t\x01Name_1=Heart\t\x1f\n") << "Stations"
        << "Name_1"
        << "Heart";
    QTest::newRow("blanks around section line")
        << QByteArray("  [Stations]\t\nName_1=Heart\n") << "Stations"
        << "Name_1"
        << "Heart";
    QTest::newRow("backslash is literal") << stations + "a\\nb\\\n"
                                          << "Stations"
                                          << "Name_1"
                                          << "a\\nb\\";
    QTest::newRow("empty value is not missing") << stations + "\n"
                                                << "Stations"
                                                << "Name_1"
                                                << "";
    QTest::newRow("missing key") << kFirstRunFile << "Stations"
                                 << "Name_2"
                                 << "default";
    QTest::newRow("missing section") << kFirstRunFile << "Presets"
                                     << "Name_1"
                                     << "default";
    QTest::newRow("key of another section")
        << QByteArray("[Device]\nCount=5\n[Stations]\nName_1=x\n") << "Stations"
        << "Count"
        << "default";
    QTest::newRow("repeated key: first")
        << QByteArray("[Stations]\nCount=1\ncount=2\n") << "Stations"
        << "Count"
        << "1";
    QTest::newRow("repeated section: first") << QByteArray("[S]\nA=1\n[s]\nA=2\n") << "S"
                                             << "A"
                                             << "1";
    // The search ends at the first section of that name even when the key is missing there. B
    // stands only under the second heading, so the fallback comes back.
    QTest::newRow("repeated section: later one not read")
        << QByteArray("[S]\nA=1\n[s]\nB=2\n") << "S"
        << "B"
        << "default";
    QTest::newRow("CRLF lines") << QByteArray("[Device]\r\nIP_Address=127.0.0.7\r\n") << "Device"
                                << "IP_Address"
                                << "127.0.0.7";
    // A CR on its own ends a line too, so this input is three lines.
    QTest::newRow("CR lines") << QByteArray("[Device]\rIP_Address=127.0.0.7\rX=1") << "Device"
                              << "IP_Address"
                              << "127.0.0.7";
    QTest::newRow("no final line break") << QByteArray("[Device]\nIP_Address=127.0.0.7") << "Device"
                                         << "IP_Address"
                                         << "127.0.0.7";
    // An entry above the first heading belongs to no section and cannot be reached, not even
    // through a section that follows it.
    QTest::newRow("entry before first section dropped")
        << QByteArray("IP_Address=127.0.0.11\n[Device]\n") << "Device"
        << "IP_Address"
        << "default";
    QTest::newRow("comment is no entry")
        << QByteArray("[Device]\n;IP_Address=127.0.0.11\n") << "Device"
        << "IP_Address"
        << "default";
    QTest::newRow("line without equals matches nothing")
        << QByteArray("[Device]\nIP_Address\n") << "Device"
        << "IP_Address"
        << "default";
    // A heading must end with its closing bracket. The second line is therefore plain text,
    // [Device] stays open, and the address below still belongs to it.
    QTest::newRow("bracket line with text after is no section")
        << QByteArray("[Device]\n[Other] x\nIP_Address=127.0.0.7\n") << "Device"
        << "IP_Address"
        << "127.0.0.7";
    // Blanks inside the brackets are part of the name, unlike those around the whole line, so "
    // Device " is not "Device".
    QTest::newRow("section name taken as written")
        << QByteArray("[ Device ]\nIP_Address=1\n") << "Device"
        << "IP_Address"
        << "default";
    QTest::newRow("UTF-8 byte order mark")
        << QByteArray("\xEF\xBB\xBF[Device]\nIP_Address=2\n") << "Device"
        << "IP_Address"
        << "2";
    QTest::newRow("UTF-8 text") << stations + "Caf\xC3\xA9\n"
                                << "Stations"
                                << "Name_1" << QStringLiteral("Caf\u00E9");
    // The byte E9 followed by a line break is not valid UTF-8, so it is read as Latin-1 and gives
    // the same text as the two bytes C3 A9 in the row above.
    QTest::newRow("Latin-1 text") << stations + "Caf\xE9\n"
                                  << "Stations"
                                  << "Name_1" << QStringLiteral("Caf\u00E9");
}

void TestIniStore::readString() {
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QCOMPARE(IniStore::fromBytes(file).readString(section, key, "default"), expected);
}

// The fallback is -99, a number that no valid row contains, so each row shows clearly whether the
// text was taken as a number.
void TestIniStore::readInteger_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("expected");

    QTest::newRow("positive") << QByteArray("[S]\nV=3\n") << 3;
    QTest::newRow("negative") << QByteArray("[S]\nV=-2\n") << -2;
    QTest::newRow("plus sign") << QByteArray("[S]\nV=+4\n") << 4;
    QTest::newRow("zero") << QByteArray("[S]\nV=0\n") << 0;
    QTest::newRow("blanks around") << QByteArray("[S]\nV =  7  \n") << 7;
    QTest::newRow("int32 max") << QByteArray("[S]\nV=2147483647\n") << 2147483647;
    // One more than the largest 32-bit value: it gives the fallback instead of wrapping round to a
    // negative number.
    QTest::newRow("too large") << QByteArray("[S]\nV=2147483648\n") << -99;
    QTest::newRow("letters") << QByteArray("[S]\nV=abc\n") << -99;
    QTest::newRow("empty") << QByteArray("[S]\nV=\n") << -99;
    QTest::newRow("fraction") << QByteArray("[S]\nV=1.5\n") << -99;
    QTest::newRow("blank inside") << QByteArray("[S]\nV=1 2\n") << -99;
    // Only decimal digits count. A prefixed number gives the fallback; it is not read as 16, nor
    // as the 0 before the x.
    QTest::newRow("hexadecimal") << QByteArray("[S]\nV=0x10\n") << -99;
    QTest::newRow("Pascal hexadecimal") << QByteArray("[S]\nV=$10\n") << -99;
    QTest::newRow("missing") << QByteArray("[S]\nW=1\n") << -99;
}

void TestIniStore::readInteger() {
    QFETCH(QByteArray, file);
    QFETCH(int, expected);
    QCOMPARE(IniStore::fromBytes(file).readInteger("S", "V", -99), expected);
}

// The first character decides: text that starts with 1 is true and other text is false, even
// "true" and "yes". An empty or missing value gives the fallback. In rows with text the fallback
// is the opposite of the expected result, so returning it by mistake would fail the test.
void TestIniStore::readBool_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("def");
    QTest::addColumn<bool>("expected");

    QTest::newRow("1") << QByteArray("[S]\nV=1\n") << false << true;
    QTest::newRow("10") << QByteArray("[S]\nV=10\n") << false << true;
    QTest::newRow("1 with text") << QByteArray("[S]\nV=1abc\n") << false << true;
    QTest::newRow("0") << QByteArray("[S]\nV=0\n") << true << false;
    QTest::newRow("01") << QByteArray("[S]\nV=01\n") << true << false;
    QTest::newRow("yes") << QByteArray("[S]\nV=yes\n") << true << false;
    QTest::newRow("true") << QByteArray("[S]\nV=true\n") << true << false;
    QTest::newRow("-1") << QByteArray("[S]\nV=-1\n") << true << false;
    QTest::newRow("empty, default false") << QByteArray("[S]\nV=\n") << false << false;
    QTest::newRow("empty, default true") << QByteArray("[S]\nV=\n") << true << true;
    QTest::newRow("missing, default false") << QByteArray("[S]\n") << false << false;
    QTest::newRow("missing, default true") << QByteArray("[S]\n") << true << true;
}

void TestIniStore::readBool() {
    QFETCH(QByteArray, file);
    QFETCH(bool, def);
    QFETCH(bool, expected);
    QCOMPARE(IniStore::fromBytes(file).readBool("S", "V", def), expected);
}

void TestIniStore::writesKeepEverythingElse() {
    // The input mixes what a person may leave in the file: comments, a line outside any section, a
    // line that is no entry, loose spacing, and a section the program does not know.
    IniStore store = IniStore::fromBytes(
        "; written by hand\n"
        "stray line before any section\n"
        "\n"
        "[Stations]\n"
        "Count = 1\n"
        "   ; my favourite\n"
        "Name_1=Heart\n"
        "not an entry\n"
        "; end of presets\n"
        "\n\n"
        "[Colours]\n"
        "Background=blue\n");
    store.writeInteger("stations", "COUNT", 2);  // replaced in place, spelling of the file kept
    store.writeString("Stations", "Name_2", "Jazz");   // appended after the section's last line
    store.writeBool("Options", "Auto_Connect", true);  // new section at the end

    // The stray line is gone because it stood before the first section, while the comment above it
    // stays. Blank lines of the input are not kept as they were: exactly one is put before every
    // section that follows another, so the two after the presets become one. Lines that stay lose
    // the blanks around them.
    QCOMPARE(store.toBytes(), QByteArray("; written by hand\n"
                                         "[Stations]\n"
                                         "Count=2\n"
                                         "; my favourite\n"
                                         "Name_1=Heart\n"
                                         "not an entry\n"
                                         "; end of presets\n"
                                         "Name_2=Jazz\n"
                                         "\n"
                                         "[Colours]\n"
                                         "Background=blue\n"
                                         "\n"
                                         "[Options]\n"
                                         "Auto_Connect=1\n"));
}

void TestIniStore::repeatedNamesFirstIsWritten() {
    IniStore store = IniStore::fromBytes("[S]\nA=1\na=2\n[s]\nA=3\nB=4\n");
    // Only the first of the two keys changes: A becomes 9 and a=2 stays, just as a read would see
    // only the first.
    store.writeString("S", "A", "9");
    // B exists, but under the second heading. The write goes by the first section like a read
    // does, so it appends a new B there and leaves B=4 alone.
    store.writeString("s", "B", "new");
    QCOMPARE(store.toBytes(), QByteArray("[S]\nA=9\na=2\nB=new\n\n[s]\nA=3\nB=4\n"));
    QCOMPARE(store.readString("S", "B", "default"), QStringLiteral("new"));
}

void TestIniStore::stalePresetKeysSurvive() {
    IniStore store = IniStore::fromBytes(
        "[Stations]\nCount=3\n"
        "Band_1=FM\nFrequency_1=96.3\nName_1=Heart\n"
        "Band_2=AM\nFrequency_2=1053\nName_2=Talk\n"
        "Band_3=DAB\nFrequency_3=12B\nName_3=Jazz\n");
    // Preset 1 was removed: two presets remain and are written over the first two numbers.
    store.writeInteger("Stations", "Count", 2);
    // The remaining presets move up by one: Talk goes from number 2 to 1 and Jazz from 3 to 2.
    store.writeString("Stations", "Band_1", "AM");
    store.writeString("Stations", "Frequency_1", "1053");
    store.writeString("Stations", "Name_1", "Talk");
    store.writeString("Stations", "Band_2", "DAB");
    store.writeString("Stations", "Frequency_2", "12B");
    store.writeString("Stations", "Name_2", "Jazz");

    const IniStore reloaded = IniStore::fromBytes(store.toBytes());
    QCOMPARE(reloaded.readInteger("Stations", "Count", 0), 2);
    QCOMPARE(reloaded.readString("Stations", "Name_1", ""), QStringLiteral("Talk"));
    QCOMPARE(reloaded.readString("Stations", "Name_2", ""), QStringLiteral("Jazz"));
    // Writing never removes a key, so the entries numbered 3 are still in the file although Count
    // is 2. Whoever reads the presets has to stop at Count, or Jazz would appear twice.
    QCOMPARE(reloaded.readString("Stations", "Band_3", ""), QStringLiteral("DAB"));
    QCOMPARE(reloaded.readString("Stations", "Frequency_3", ""), QStringLiteral("12B"));
    QCOMPARE(reloaded.readString("Stations", "Name_3", ""), QStringLiteral("Jazz"));
}

void TestIniStore::writtenValuesReadBack() {
    IniStore store;
    store.writeInteger("S", "Negative", -5);
    // The smallest 32-bit number has no positive counterpart in that type, so it fails where code
    // drops the sign and negates afterwards.
    store.writeInteger("S", "Min", std::numeric_limits<qint32>::min());
    store.writeBool("S", "On", true);
    store.writeBool("S", "Off", false);
    store.writeString("S", "Quoted", "\"x\"");
    store.writeString("S", "Empty", "");

    const IniStore reloaded = IniStore::fromBytes(store.toBytes());
    QCOMPARE(reloaded.readInteger("S", "Negative", 0), -5);
    QCOMPARE(reloaded.readInteger("S", "Min", 0), std::numeric_limits<qint32>::min());
    QCOMPARE(reloaded.readBool("S", "On", false), true);
    QCOMPARE(reloaded.readBool("S", "Off", true), false);
    QCOMPARE(reloaded.readString("S", "Quoted", ""), QStringLiteral("\"x\""));
    // An empty value that was written is found again as empty; the fallback is only for a key that
    // is absent.
    QCOMPARE(reloaded.readString("S", "Empty", "default"), QString(""));
    QCOMPARE(store.toBytes(), QByteArray("[S]\nNegative=-5\nMin=-2147483648\nOn=1\nOff=0\n"
                                         "Quoted=\"x\"\nEmpty=\n"));
}

void TestIniStore::lineBreakInValueStaysOnOneLine() {
    IniStore store;
    // Written as it is, this text would end the Name_1 line and open a [Device] section with an
    // address of its own when the file is read again.
    store.writeString("Stations", "Name_1", "Heart\n[Device]\r\nIP_Address=6.6.6.6");
    const IniStore reloaded = IniStore::fromBytes(store.toBytes());
    QCOMPARE(reloaded.readString("Device", "IP_Address", "none"), QStringLiteral("none"));
    // Each line break character turns into one blank, so the single LF leaves one blank and the CR
    // LF pair leaves two.
    QCOMPARE(reloaded.readString("Stations", "Name_1", ""),
             QStringLiteral("Heart [Device]  IP_Address=6.6.6.6"));
}

// The second column is the normal form of the first: blanks trimmed, LF line ends, one blank line
// between sections. The test then renders that form once more, which must change nothing.
void TestIniStore::renderingIsStable_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("blank lines only") << QByteArray("\n \r\n\t\n") << QByteArray();
    QTest::newRow("comments only") << QByteArray("; a\r\n  ; b  \r\n") << QByteArray("; a\n; b\n");
    // The empty pair of brackets is a section too, one with an empty name, and gets its separating
    // blank line like the others.
    QTest::newRow("empty sections")
        << QByteArray("[A]\n\n\n[B]\n[]\n") << QByteArray("[A]\n\n[B]\n\n[]\n");
    QTest::newRow("entries normalised")
        << QByteArray("[A]\r\n k = v \r\nk2=\r\n") << QByteArray("[A]\nk=v\nk2=\n");
    QTest::newRow("empty key kept") << QByteArray("[A]\n=v\n") << QByteArray("[A]\n=v\n");
    // A single bracket is neither a heading nor an entry, yet it is kept as a line of the section
    // it stands in.
    QTest::newRow("lone brackets kept") << QByteArray("[A]\n[\n]\n") << QByteArray("[A]\n[\n]\n");
}

void TestIniStore::renderingIsStable() {
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, expected);
    const QByteArray rendered = IniStore::fromBytes(file).toBytes();
    QCOMPARE(rendered, expected);
    // Without this, a file would go on changing each time it is loaded and saved, even if no
    // setting did.
    QCOMPARE(IniStore::fromBytes(rendered).toBytes(), rendered);
}

void TestIniStore::isModified_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("modified");

    QTest::newRow("same value") << "Stations"
                                << "Name_1"
                                << "Heart" << false;
    // Names are compared without regard to case but values with it, as the next row shows: Heart
    // to HEART is a change, Name_1 to name_1 is not.
    QTest::newRow("same value, other spelling of names") << "STATIONS"
                                                         << "name_1"
                                                         << "Heart" << false;
    QTest::newRow("value differs in case") << "Stations"
                                           << "Name_1"
                                           << "HEART" << true;
    QTest::newRow("other value") << "Stations"
                                 << "Name_1"
                                 << "Jazz" << true;
    // Adding a key counts as a change even if its value is empty, because a read then gives the
    // empty value instead of the fallback.
    QTest::newRow("new key with empty value") << "Stations"
                                              << "Name_2"
                                              << "" << true;
    QTest::newRow("new section") << "Other"
                                 << "X"
                                 << "" << true;
}

void TestIniStore::isModified() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(bool, modified);

    IniStore store = IniStore::fromBytes(kFirstRunFile);
    QVERIFY(!store.isModified());
    store.writeString(section, key, value);
    QCOMPARE(store.isModified(), modified);
}

void TestIniStore::loadMissingFile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The store starts with content so that the test can tell an emptied store from one that load
    // left alone.
    IniStore store = IniStore::fromBytes(kFirstRunFile);
    // A missing file is the normal state before the first save, so load reports success, leaves
    // the store empty and lets the fallbacks apply. It does not create the file.
    QVERIFY(store.load(dir.filePath("merido.ini")));
    QCOMPARE(store.toBytes(), QByteArray());
    QCOMPARE(store.readString("Device", "IP_Address", "192.168.3.4"),
             QStringLiteral("192.168.3.4"));
    QVERIFY(!QFile::exists(dir.filePath("merido.ini")));
}

void TestIniStore::loadReplacesContent() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("merido.ini");
    QVERIFY(writeFile(path, "[Device]\r\nIP_Address=127.1.2.3\r\n"));

    IniStore store = IniStore::fromBytes("[Old]\nKey=1\n");
    // This write marks the store as modified, so the check below shows that load clears the mark
    // along with the old content.
    store.writeString("Old", "Key", "2");
    QVERIFY(store.load(path));
    QVERIFY(!store.isModified());
    QCOMPARE(store.readString("Old", "Key", "gone"), QStringLiteral("gone"));
    QCOMPARE(store.readString("Device", "IP_Address", ""), QStringLiteral("127.1.2.3"));
}

void TestIniStore::loadUnreadablePath() {
    // A folder where the file should be exists but cannot be read as a file, even by root.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir("merido.ini"));
    IniStore store = IniStore::fromBytes(kFirstRunFile);
    // Unlike a missing file, one that exists but cannot be read makes load return false. The store
    // is empty in both cases, so only the result tells a caller that there may be settings on disk
    // which a save would replace.
    QVERIFY(!store.load(dir.filePath("merido.ini")));
    QCOMPARE(store.toBytes(), QByteArray());
}

void TestIniStore::saveAndLoadRoundTrip() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("merido.ini");
    IniStore store;
    writeFirstRunValues(store);
    const QString name = QStringLiteral("Caf\u00E9 \"FM\"");
    store.writeString("Stations", "Name_1", name);
    QVERIFY(store.save(path));
    QCOMPARE(fileContent(path), store.toBytes());
    // Nothing but the settings file may be left in the folder, so a temporary file used for saving
    // has to be gone.
    QCOMPARE(folderEntries(dir.path()), QStringList{"merido.ini"});

    IniStore loaded;
    QVERIFY(loaded.load(path));
    QCOMPARE(loaded.toBytes(), store.toBytes());
    QCOMPARE(loaded.readString("Stations", "Name_1", ""), name);
}

void TestIniStore::saveReplacesWholeFile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("merido.ini");
    // The old file is far longer than the new text. If save wrote over it without cutting it off,
    // a tail of x bytes would remain.
    QVERIFY(writeFile(path, QByteArray(4096, 'x')));
    IniStore store;
    store.writeString("Device", "IP_Address", "127.0.0.1");
    QVERIFY(store.save(path));
    QCOMPARE(fileContent(path), QByteArray("[Device]\nIP_Address=127.0.0.1\n"));
}

// Each row is a place where the file cannot be created or replaced. The test expects save to
// return false and to leave the surroundings exactly as they were.
void TestIniStore::saveFailsWithoutLeavingFile_data() {
    QTest::addColumn<QString>("target");  // inside a fresh temporary folder unless absolute

    // Permission bits do not stop root, so the unwritable places are ones nobody can write to.
    QTest::newRow("folder is missing") << "missing/merido.ini";
    // A regular file stands where the path needs a folder, so nothing can be created below it.
    QTest::newRow("folder is a file") << "plain.txt/merido.ini";
    QTest::newRow("target is a folder") << "folder";
    QTest::newRow("read-only system folder") << "/proc/merido-settings-test.ini";
}

void TestIniStore::saveFailsWithoutLeavingFile() {
    QFETCH(QString, target);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath("plain.txt"), "x"));
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    // Taken after the file and the folder are set up, so that any difference later on comes from
    // the save alone.
    const QStringList before = folderEntries(dir.path());
    // QDir::filePath returns an absolute path unchanged, which keeps the /proc row out of the
    // temporary folder.
    const QString path = QDir(dir.path()).filePath(target);

    IniStore store;
    writeFirstRunValues(store);
    QVERIFY(!store.save(path));
    // The check is for a regular file, not for mere existence, because in one row the target is a
    // folder that must still be there.
    QVERIFY(!QFileInfo(path).isFile());
    QCOMPARE(folderEntries(dir.path()), before);
    QCOMPARE(fileContent(dir.filePath("plain.txt")), QByteArray("x"));
    QVERIFY(QFileInfo(dir.filePath("folder")).isDir());
    QCOMPARE(folderEntries(dir.filePath("folder")), QStringList());
}

void TestIniStore::failedWriteKeepsPreviousFile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("merido.ini");
    const QByteArray previous = "[Device]\nIP_Address=127.0.0.1\n";
    QVERIFY(writeFile(path, previous));

    IniStore store;
    writeFirstRunValues(store);
    // The text has to be longer than the limit set below, otherwise the save would fit and the
    // test would prove nothing.
    QVERIFY(store.toBytes().size() > 64);
    {
        // The temporary file opens fine, but the disk "fills up" after 64 bytes.
        const FileSizeLimit limit(64);
        QVERIFY(limit.isActive());
        QVERIFY(!store.save(path));
    }
    // The earlier file is untouched although part of the new text could be written: a save must
    // not touch the target until the new content is complete.
    QCOMPARE(fileContent(path), previous);
    QCOMPARE(folderEntries(dir.path()), QStringList{"merido.ini"});

    // The limit is lifted by now. The same store saves without being filled again, so a failed
    // save costs none of the values in memory.
    QVERIFY(store.save(path));
    QCOMPARE(fileContent(path), kFirstRunFile);
}

// A hand editor's Latin-1 line beside the program's own UTF-8 lines: each reads as what it is,
// and a save changes no byte of a line the program did not write.
void TestIniStore::mixedEncodingsKeepTheirBytes() {
    // The lines differ in encoding: Name_1 is UTF-8, Name_2 and the [Sch\xF6n] section are
    // Latin-1, and the second comment holds both C3 A9 and a lone E9. The file as a whole is thus
    // not valid UTF-8 and cannot be decoded in one go.
    const QByteArray file =
        "\xEF\xBB\xBF; r\xE9glages\n[Stations]\nCount=2\nName_1=Caf\xC3\xA9\nName_2=Caf\xE9\n"
        "; \xC3\xA9t\xE9\n\n[Sch\xF6n]\nK\xFC=\xFC\n";
    IniStore store = IniStore::fromBytes(file);
    QCOMPARE(store.readString("Stations", "Name_1", ""), QStringLiteral("Caf\u00E9"));
    QCOMPARE(store.readString("Stations", "Name_2", ""), QStringLiteral("Caf\u00E9"));
    // Names are decoded like values, so a section and a key spelled in Latin-1 are found by their
    // Unicode text.
    QCOMPARE(store.readString(QStringLiteral("Sch\u00F6n"), QStringLiteral("K\u00FC"), ""),
             QStringLiteral("\u00FC"));
    QCOMPARE(store.toBytes(), file);

    // Values written unchanged keep their bytes; changed and new ones are UTF-8.
    store.writeString("Stations", "Name_2", QStringLiteral("Caf\u00E9"));
    // Name_2 was just written with the text it already had, so its E9 byte stays; the Count line
    // is the only one that differs afterwards.
    store.writeInteger("Stations", "Count", 3);
    QCOMPARE(store.toBytes(), QByteArray(file).replace("Count=2", "Count=3"));
    // The euro sign does not exist in Latin-1. The changed line is written anew in UTF-8, which
    // also turns its old E9 into C3 A9.
    store.writeString("Stations", "Name_2", QStringLiteral("Caf\u00E9s \u20AC"));
    store.writeString("Stations", "Name_3", QStringLiteral("Caf\u00E9"));
    const QByteArray saved = store.toBytes();
    // Name_3 lands below the comment, since that is the last line of its section, and the comment
    // keeps its mixed bytes.
    QCOMPARE(saved, QByteArray(file)
                        .replace("Count=2", "Count=3")
                        .replace("Name_2=Caf\xE9\n", "Name_2=Caf\xC3\xA9s \xE2\x82\xAC\n")
                        .replace("; \xC3\xA9t\xE9\n", "; \xC3\xA9t\xE9\nName_3=Caf\xC3\xA9\n"));
    const IniStore reloaded = IniStore::fromBytes(saved);
    QCOMPARE(reloaded.readString("Stations", "Name_1", ""), QStringLiteral("Caf\u00E9"));
    QCOMPARE(reloaded.readString("Stations", "Name_2", ""), QStringLiteral("Caf\u00E9s \u20AC"));
    QCOMPARE(reloaded.readString("Stations", "Name_3", ""), QStringLiteral("Caf\u00E9"));
    QCOMPARE(reloaded.toBytes(), saved);
}

// However many marks an editor left at the start, the first section is found, its keys are
// written in place, and the file goes back with one mark; each line keeps its encoding.
void TestIniStore::byteOrderMarksAtTheStart_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("saved");

    const QByteArray bom = "\xEF\xBB\xBF";
    const QByteArray utf8 = "[Device]\nIP_Address=127.0.0.1\n\n[Stations]\nName_1=Caf\xC3\xA9\n";
    // The write changes only the address, so the expected output is the input with that one value
    // replaced.
    const QByteArray utf8Saved = QByteArray(utf8).replace("127.0.0.1", "127.0.0.9");
    // A Latin-1 line makes the file as a whole invalid UTF-8: it is read line by line.
    const QByteArray mixed = "[Device]\nIP_Address=127.0.0.1\n; r\xE9glages\nName=Caf\xC3\xA9\n";
    const QByteArray mixedSaved = QByteArray(mixed).replace("127.0.0.1", "127.0.0.9");

    QTest::newRow("no mark") << utf8 << utf8Saved;
    QTest::newRow("one mark") << bom + utf8 << bom + utf8Saved;
    QTest::newRow("two marks") << bom + bom + utf8 << bom + utf8Saved;
    QTest::newRow("five marks") << bom.repeated(5) + utf8 << bom + utf8Saved;
    // Line ends are brought to LF as usual, so the output is the same as for the file that had LF
    // from the start.
    QTest::newRow("two marks, CRLF lines")
        << bom + bom + QByteArray(utf8).replace("\n", "\r\n") << bom + utf8Saved;
    QTest::newRow("two marks, a Latin-1 line") << bom + bom + mixed << bom + mixedSaved;
    // The marks stand on the same line as a Latin-1 byte, so they have to be recognised although
    // that line is not valid UTF-8.
    QTest::newRow("three marks, a Latin-1 first section")
        << bom.repeated(3) + "[Ger\xE4t]\nK=1\n\n" + mixed
        << bom + "[Ger\xE4t]\nK=1\n\n" + mixedSaved;
}

void TestIniStore::byteOrderMarksAtTheStart() {
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, saved);
    IniStore store = IniStore::fromBytes(file);
    // A mark left in front of the bracket would hide the heading: the read would give the
    // fallback, and the write below would add a second [Device] at the end.
    QCOMPARE(store.readString("Device", "IP_Address", "default"), QStringLiteral("127.0.0.1"));
    store.writeString("Device", "IP_Address", "127.0.0.9");
    QCOMPARE(store.toBytes(), saved);
    // The single mark that is kept survives another round, neither lost nor doubled.
    QCOMPARE(IniStore::fromBytes(saved).toBytes(), saved);
}

void TestIniStore::fileReaderSeam() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("merido.ini");
    QVERIFY(writeFile(path, kFirstRunFile));
    QString asked;
    // The reader is static and so applies to every store in the process. It gets the path and a
    // buffer for the content, and its result tells load how the read went. This one notes the path
    // and reports a failure.
    IniStore::setFileReader([&](const QString& file, QByteArray&) {
        asked = file;
        return IniStore::FileRead::Failed;
    });
    IniStore store = IniStore::fromBytes(kFirstRunFile);
    // A readable file does exist at this path, so the failure can only come from the reader set
    // above. Load treats it like a real one: it returns false and empties the store.
    QVERIFY(!store.load(path));
    QCOMPARE(asked, path);
    QCOMPARE(store.toBytes(), QByteArray());
    // An empty function brings back normal reading from disk. The reader above refers to a local
    // variable of this test, so it must not stay in place after the test returns.
    IniStore::setFileReader({});
    QVERIFY(store.load(path));
    QCOMPARE(store.toBytes(), kFirstRunFile);
}

QTEST_GUILESS_MAIN(TestIniStore)
#include "tst_inistore.moc"
