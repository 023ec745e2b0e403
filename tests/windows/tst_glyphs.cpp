// The program's drawn pictures: sizes, transparent backgrounds, and that each
// shows what its button does (arrow direction, plus or minus, the red cross).
#include <QImage>
#include <QTest>

#include "glyphs.h"

namespace {

using GlyphFunction = QPixmap (*)();

bool isInk(QRgb pixel) {
    return qAlpha(pixel) > 128;
}

// Centre of mass of the visible pixels.
QPointF inkCentre(const QImage& image) {
    qreal sumX = 0, sumY = 0;
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (isInk(image.pixel(x, y))) {
                sumX += x + 0.5;
                sumY += y + 0.5;
                ++count;
            }
        }
    }
    return count ? QPointF(sumX / count, sumY / count) : QPointF(-1, -1);
}

int inkCount(const QImage& image, const QRect& area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            count += isInk(image.pixel(x, y)) ? 1 : 0;
        }
    }
    return count;
}

QImage imageOf(const QPixmap& pixmap) {
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

Q_DECLARE_METATYPE(GlyphFunction)

class TestGlyphs : public QObject {
    Q_OBJECT

private slots:
    void sizesAndBackground_data();
    void sizesAndBackground();
    void cursorArrowsPointTheirWay();
    void volumeGlyphsDifferByTheVerticalBar();
    void enterPointsLeft();
    void muteCarriesARedCross();
    void appIconOffersSeveralSizes();
    void searchIsARingWithAHandle();
};

void TestGlyphs::sizesAndBackground_data() {
    QTest::addColumn<GlyphFunction>("glyph");
    QTest::addColumn<int>("side");
    QTest::newRow("volume down") << GlyphFunction(&merido::volumeDownGlyph) << 24;
    QTest::newRow("volume up") << GlyphFunction(&merido::volumeUpGlyph) << 24;
    QTest::newRow("cursor up") << GlyphFunction(&merido::cursorUpGlyph) << 32;
    QTest::newRow("cursor down") << GlyphFunction(&merido::cursorDownGlyph) << 32;
    QTest::newRow("enter") << GlyphFunction(&merido::enterGlyph) << 32;
    QTest::newRow("refresh") << GlyphFunction(&merido::refreshGlyph) << 32;
    QTest::newRow("mute") << GlyphFunction(&merido::muteGlyph) << 32;
    QTest::newRow("logo") << GlyphFunction(&merido::logoPicture) << 48;
    QTest::newRow("search") << GlyphFunction(&merido::searchGlyph) << 16;
}

void TestGlyphs::sizesAndBackground() {
    QFETCH(GlyphFunction, glyph);
    QFETCH(int, side);
    const QPixmap pixmap = glyph();
    QCOMPARE(pixmap.size(), QSize(side, side));
    QCOMPARE(pixmap.devicePixelRatio(), 1.0);
    const QImage image = imageOf(pixmap);
    const int last = side - 1;
    for (const QPoint corner :
         {QPoint(0, 0), QPoint(last, 0), QPoint(0, last), QPoint(last, last)}) {
        QCOMPARE(qAlpha(image.pixel(corner)), 0);
    }
    // Drawn, but not a filled square: between a tenth and two thirds of the area is ink.
    const int ink = inkCount(image, image.rect());
    QVERIFY2(ink * 10 >= side * side && ink * 3 <= side * side * 2,
             qPrintable(QString::number(ink)));
    // Dark on light: the ink is darker than mid grey on average.
    qint64 lightness = 0;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            if (isInk(image.pixel(x, y))) {
                lightness += qGray(image.pixel(x, y));
            }
        }
    }
    QVERIFY(lightness / ink < 128);
}

void TestGlyphs::cursorArrowsPointTheirWay() {
    const QImage up = imageOf(merido::cursorUpGlyph());
    const QImage down = imageOf(merido::cursorDownGlyph());
    // The head is the heavy part, so the ink sits towards where the arrow points.
    QVERIFY(inkCentre(up).y() < 16);
    QVERIFY(inkCentre(down).y() > 16);
    QVERIFY(qAbs(inkCentre(up).x() - 16) < 1);
    QVERIFY(qAbs(inkCentre(down).x() - 16) < 1);
    QVERIFY(up != down);
}

void TestGlyphs::volumeGlyphsDifferByTheVerticalBar() {
    const QImage minus = imageOf(merido::volumeDownGlyph());
    const QImage plus = imageOf(merido::volumeUpGlyph());
    // Above and below the right-hand sign's bar only the plus has ink.
    const QRect aboveTheBar(16, 7, 4, 3);
    QCOMPARE(inkCount(minus, aboveTheBar), 0);
    QVERIFY(inkCount(plus, aboveTheBar) > 0);
    // Both carry the same bar and the same speaker on the left.
    const QRect bar(15, 11, 6, 2);
    QVERIFY(inkCount(minus, bar) > 6 && inkCount(plus, bar) > 6);
    QCOMPARE(minus.copy(0, 0, 13, 24), plus.copy(0, 0, 13, 24));
}

void TestGlyphs::enterPointsLeft() {
    const QImage enter = imageOf(merido::enterGlyph());
    // The arrow head is at the left, the bend up at the right; nothing in the top left.
    QVERIFY(inkCount(enter, QRect(2, 14, 6, 10)) > 10);
    QVERIFY(inkCount(enter, QRect(23, 4, 5, 6)) > 5);
    QCOMPARE(inkCount(enter, QRect(0, 0, 14, 10)), 0);
}

void TestGlyphs::muteCarriesARedCross() {
    const QImage mute = imageOf(merido::muteGlyph());
    int red = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 16; x < 32; ++x) {
            const QRgb p = mute.pixel(x, y);
            red += (isInk(p) && qRed(p) > 150 && qGreen(p) < 90 && qBlue(p) < 90) ? 1 : 0;
        }
    }
    QVERIFY(red > 20);
    // The speaker on the left is dark.
    const QRgb speaker = mute.pixel(8, 16);
    QVERIFY(isInk(speaker) && qGray(speaker) < 100);
}

void TestGlyphs::appIconOffersSeveralSizes() {
    const QIcon icon = merido::appIcon();
    QVERIFY(!icon.isNull());
    QList<QSize> sides;
    for (const int side : {16, 24, 32, 48, 64, 128, 256}) {
        sides.append(QSize(side, side));
        QCOMPARE(icon.pixmap(QSize(side, side)).size(), QSize(side, side));
    }
    // The window system is handed exactly these sizes.
    QCOMPARE(icon.availableSizes(), sides);
    // Between two sizes, the bigger one scaled down; never bigger than asked.
    const QImage between = imageOf(icon.pixmap(QSize(20, 20)));
    QCOMPARE(between.size(), QSize(20, 20));
    QVERIFY(inkCount(between, between.rect()) > 100);
    QCOMPARE(icon.pixmap(QSize(512, 512)).size(), QSize(256, 256));
    // At 48 pixels the icon is the logo picture itself.
    QCOMPARE(imageOf(icon.pixmap(QSize(48, 48))), imageOf(merido::logoPicture()));
}

void TestGlyphs::searchIsARingWithAHandle() {
    const QImage search = imageOf(merido::searchGlyph());
    // An open ring at the top left (ink around a clear centre), the handle towards bottom right.
    QCOMPARE(inkCount(search, QRect(5, 5, 3, 3)), 0);
    QVERIFY(inkCount(search, QRect(1, 5, 2, 3)) > 0 && inkCount(search, QRect(10, 5, 2, 3)) > 0);
    QVERIFY(inkCount(search, QRect(12, 12, 3, 3)) > 3);
    QCOMPARE(inkCount(search, QRect(12, 0, 4, 4)), 0);
    QCOMPARE(inkCount(search, QRect(0, 12, 4, 4)), 0);
}

QTEST_MAIN(TestGlyphs)
#include "tst_glyphs.moc"
