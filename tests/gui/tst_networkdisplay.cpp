// The receiver's network display on the "Display" page.
#include "displaypages.h"
#include "formfixture.h"

#include <QImage>

namespace {
// Returns the row texts as a copy, so a test can keep the list as it was and compare it with the
// list after the next delivery.
QStringList items(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) {
        texts << list->item(i)->text();
    }
    return texts;
}
}  // namespace

// Each test builds its own FormFixture, so no page, source or received byte carries over from one
// test or data row to the next. Receiver lines go in through deliver(); the results are read from
// the list, the status panels, the state or the bytes that reach the peer.
class TestNetworkDisplay : public QObject {
    Q_OBJECT
private slots:
    void pageIsShownWhenRow8Arrives() {
        FormFixture f;
        QVERIFY(f.connectAndHoldTimer());
        f.deliver(page("Marantz SR6015", TopMenu));
        // Nine items: the title in row 0 and the rows 1 to 8 below it.
        QCOMPARE(f.form->ui.lbNSE->count(), 9);
        QCOMPARE(f.form->ui.lbNSE->item(0)->text(), QStringLiteral("Marantz SR6015"));
        // The leading control byte stays in the item's text, where it marks the row. The
        // accessible text leaves it out, so that a screen reader gets the words alone.
        QCOMPARE(f.form->ui.lbNSE->item(1)->text(), QStringLiteral("\x09Internet Radio"));
        QCOMPARE(f.form->ui.lbNSE->item(1)->data(Qt::AccessibleTextRole).toString(),
                 QStringLiteral("Internet Radio"));

        // Rows 0 to 7 of a new page alone change nothing on screen.
        const QStringList before = items(f.form->ui.lbNSE);
        QByteArray next = page("Music", {"\x09One", "\x01Two"});
        // Cutting just before the last "NSE8" leaves rows 0 to 7 whole, each with its line end,
        // and holds back the one row that brings a page to the screen.
        f.deliver(next.left(next.lastIndexOf("NSE8")));
        QCOMPARE(items(f.form->ui.lbNSE), before);
        // The state already holds the new title while the list still shows the old page. The two
        // differ until row 8 comes.
        QCOMPARE(f.state().nseLines()[0], QStringLiteral("NSE0Music"));

        // Row 8 alone shows the stored rows of the new page with it.
        f.deliver("NSE8\x01Last\r");
        QCOMPARE(f.form->ui.lbNSE->item(0)->text(), QStringLiteral("Music"));
        QCOMPARE(f.form->ui.lbNSE->item(8)->text(), QStringLiteral("\x01Last"));
    }

    void row8BeforeTheOthers() {
        FormFixture f;
        QVERIFY(f.connectAndHoldTimer());
        f.deliver(page("Marantz SR6015", TopMenu));
        // Row 8 comes first here, so it is shown with the stored rows 0 to 7 of the old page. The
        // title that follows is only stored and would need another row 8 to be seen.
        f.deliver("NSE8\x01New eight\rNSE0New title\r");
        QCOMPARE(f.form->ui.lbNSE->item(0)->text(), QStringLiteral("Marantz SR6015"));
        QCOMPARE(f.form->ui.lbNSE->item(8)->text(), QStringLiteral("\x01New eight"));
    }

    void titleNamesTheReceiver_data() {
        QTest::addColumn<QByteArray>("title");
        QTest::addColumn<QString>("panel");
        QTest::newRow("Marantz") << QByteArray("Marantz SR6015") << "Marantz SR6015";
        QTest::newRow("Denon") << QByteArray("Denon AVR-X2700H") << "Denon AVR-X2700H";
        // A title that begins with neither make still counts as a connection; the panel then shows
        // the plain word instead of the title.
        QTest::newRow("other make") << QByteArray("Yamaha") << "CONNECTED";
        QTest::newRow("case matters") << QByteArray("marantz sr6015") << "CONNECTED";
        QTest::newRow("only at the start") << QByteArray("My Marantz") << "CONNECTED";
    }
    void titleNamesTheReceiver() {
        QFETCH(QByteArray, title);
        QFETCH(QString, panel);
        FormFixture f;
        QVERIFY(f.connectAndHoldTimer());
        f.deliver(page(title, TopMenu));
        QCOMPARE(f.form->ui.pnConnectStatus->text(), panel);
        // The green is the same for every data row: the title decides the panel's text, not its
        // colour.
        QCOMPARE(f.form->ui.pnConnectStatus->palette().color(QPalette::Window), QColor(0, 128, 0));
    }

    void clickSelectsASourceOnMarantzOnly_data() {
        QTest::addColumn<QByteArray>("title");
        QTest::addColumn<int>("row");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("internet radio")
            << QByteArray("Marantz SR6015") << 1 << QByteArray("SIIRADIO\r");
        QTest::newRow("media server")
            << QByteArray("Marantz SR6015") << 2 << QByteArray("SISERVER\r");
        QTest::newRow("USB") << QByteArray("Marantz SR6015") << 3 << QByteArray("SIUSB\r");
        QTest::newRow("other entry") << QByteArray("Marantz SR6015") << 4 << QByteArray();
        QTest::newRow("title row") << QByteArray("Marantz SR6015") << 0 << QByteArray();
        // The rule is looser than the one for the status panel: there "My Marantz" is not taken as
        // a receiver's name, but here the make may stand anywhere in the title.
        QTest::newRow("make anywhere in the title")
            << QByteArray("Top Menu Marantz") << 3 << QByteArray("SIUSB\r");
        // Row 3 sends SIUSB under a Marantz title, so the silence here comes from the title and
        // not from the row.
        QTest::newRow("Denon") << QByteArray("Denon AVR-X2700H") << 3 << QByteArray();
    }
    void clickSelectsASourceOnMarantzOnly() {
        QFETCH(QByteArray, title);
        QFETCH(int, row);
        QFETCH(QByteArray, wire);
        FormFixture f;
        QVERIFY(f.connectAndHoldTimer());
        // A known source to start from, so that srcUndefined further down can only be the effect
        // of the click.
        f.setSource(srcCD);
        f.deliver(page(title, TopMenu));
        // Drops what connecting sent; the comparison at the end is for the click's bytes alone.
        f.peer->clearReceived();
        f.form->ui.PageControl1->setCurrentWidget(f.form->ui.TabSheet2);
        QListWidget* list = f.form->ui.lbNSE;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
        if (!wire.isEmpty()) {
            QVERIFY(f.peer->waitForReceivedSize(wire.size()));
            // The click does not set the chosen source itself. It leaves the source undefined
            // after the command has gone out.
            QCOMPARE(f.state().currentSource(), srcUndefined);
        }
        // Leaves time for surplus bytes. For the rows that expect nothing this is the only wait,
        // and without it the comparison could run before a wrong command arrived.
        QTest::qWait(50);
        QCOMPARE(f.peer->received(), wire);
    }

    void nowPlayingGoesToTheStatusBarForUsbAndServer_data() {
        QTest::addColumn<int>("source");
        QTest::addColumn<bool>("copied");
        QTest::newRow("USB") << int(srcUSB) << true;
        QTest::newRow("media server") << int(srcMServer) << true;
        QTest::newRow("internet radio") << int(srcIRadio) << false;
    }
    void nowPlayingGoesToTheStatusBarForUsbAndServer() {
        QFETCH(int, source);
        QFETCH(bool, copied);
        FormFixture f;
        QVERIFY(f.connectAndHoldTimer());
        f.setSource(TSource(source));
        // Both panels get a known text first, so that one left alone can be told from one that was
        // overwritten or cleared.
        f.state().setStatusText(1, "before");
        f.state().setStatusText(2, "before");
        // The literals are split before "Artist" and "Album" because A is a hex digit: "\x01A"
        // would be read as the single character 0x1A.
        f.deliver(page("Now Playing", {"\x01Song Title",
                                       "\x01"
                                       "Artist",
                                       "\x01"
                                       "Album",
                                       "\x01", " 1:23  45%  more"}));
        // Of " 1:23  45%  more" the panel takes the nine characters before the percent sign,
        // leading space included. Panel 2 takes row 1 without its control byte.
        QCOMPARE(f.form->panelText(1), copied ? QStringLiteral(" 1:23  45") : "before");
        QCOMPARE(f.form->panelText(2), copied ? QStringLiteral("Song Title") : "before");
    }

    void cursorRowIsDrawnGrey() {
        FormFixture f;
        QVERIFY(f.connectAndHoldTimer());
        // 'M' has bit value 8 set, but the title row is never grey.
        f.deliver(page("Marantz SR6015", {"\x01One", "\x09Two", "\x08Three",
                                          "\x01"
                                          "Four",
                                          "\x0f"
                                          "Five",
                                          "\x10Six"}));
        f.form->ui.PageControl1->setCurrentWidget(f.form->ui.TabSheet2);
        QListWidget* list = f.form->ui.lbNSE;
        list->setCurrentRow(2);  // the toolkit's own selection is not drawn
        const QImage image = list->viewport()->grab().toImage();
        // Grey follows the bit of value 8 in a row's first byte: 0x09, 0x08 and 0x0f have it (rows
        // 2, 3 and 5), 0x01 and 0x10 do not. Rows 7 and 8 were given no text and stay white.
        const QList<bool> grey = {false, false, true, true, false, true, false, false, false};
        for (int row = 0; row < 9; ++row) {
            const QRect rect = list->visualItemRect(list->item(row));
            // Taken near the right edge, where these short texts do not reach, so that the pixel
            // is background and not part of a letter.
            const QColor pixel = image.pixelColor(rect.right() - 3, rect.center().y());
            QCOMPARE(pixel, grey[row] ? QColor(192, 192, 192) : QColor(255, 255, 255));
        }
        // Text is drawn: the row "Two" has dark pixels near its left edge.
        const QRect two = list->visualItemRect(list->item(2));
        // The limit of 100 lies well below the grey background's lightness of 192, so only the
        // text itself can count as ink. Both loops end at the first dark pixel.
        bool ink = false;
        for (int x = two.left(); x < two.left() + 30 && !ink; ++x) {
            for (int y = two.top(); y <= two.bottom() && !ink; ++y) {
                ink = image.pixelColor(x, y).lightness() < 100;
            }
        }
        QVERIFY(ink);
    }

    void navigationButtons_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<bool>("needNse");
        // The cursor and page buttons send their command and then ask for the display again with
        // NSE, in that order.
        QTest::newRow("cursor up") << "sbCursorUp" << QByteArray("NS90\rNSE\r") << false;
        QTest::newRow("cursor down") << "sbCursorDown" << QByteArray("NS91\rNSE\r") << false;
        QTest::newRow("page up") << "sbPageUp" << QByteArray("NS9X\rNSE\r") << false;
        QTest::newRow("page down") << "sbPageDown" << QByteArray("NS9Y\rNSE\r") << false;
        // Enter alone leaves needNSE set, in addition to the NSE it has already sent.
        QTest::newRow("enter") << "sbEnter" << QByteArray("NS94\rNSE\r") << true;
        QTest::newRow("refresh") << "sbRefresh" << QByteArray("NSE\r") << false;
        // No NSE follows this command, unlike the other NS9 commands in the table.
        QTest::newRow("mode") << "sbMode" << QByteArray("NS97\r") << false;
    }
    void navigationButtons() {
        QFETCH(QString, control);
        QFETCH(QByteArray, wire);
        QFETCH(bool, needNse);
        FormFixture f;
        QVERIFY(f.connectAndHoldTimer());
        f.form->ui.PageControl1->setCurrentWidget(f.form->ui.TabSheet2);
        QTest::mouseClick(f.form->findChild<QAbstractButton*>(control), Qt::LeftButton);
        QVERIFY(f.peer->waitForReceivedSize(wire.size()));
        QCOMPARE(f.peer->received(), wire);
        QCOMPARE(f.state().needNSE(), needNse);
    }
};

QTEST_MAIN(TestNetworkDisplay)
#include "tst_networkdisplay.moc"
