// The start-up thread: the main window's pictures drawn there are the ones drawn on demand, each
// is drawn once however early the window asks, and a second round is drawn anew.
#include "glyphs.h"
#include "startupprefetch.h"

#include <QImage>
#include <QTest>

namespace {

const int IconSides[] = {16, 24, 32, 48, 64, 128, 256};

// Every picture the main window takes at start, asked for in the reverse of the order the
// thread draws them, so the first asks come before their pictures are drawn.
QList<QImage> takeEveryPicture() {
    QList<QImage> images;
    const QIcon icon = merido::appIcon();
    for (int i = int(std::size(IconSides)) - 1; i >= 0; --i) {
        images.append(icon.pixmap(QSize(IconSides[i], IconSides[i])).toImage());
    }
    for (QPixmap (*picture)() :
         {merido::logoPicture, merido::searchGlyph, merido::muteGlyph, merido::refreshGlyph,
          merido::enterGlyph, merido::cursorDownGlyph, merido::cursorUpGlyph, merido::volumeUpGlyph,
          merido::volumeDownGlyph}) {
        images.append(picture().toImage());
    }
    return images;
}

}  // namespace

class TestStartupPrefetch : public QObject {
    Q_OBJECT

private slots:
    void picturesAreDrawnOnceAheadAndMatchDrawingOnDemand() {
        StartupPrefetch prefetch;
        const QList<QImage> ahead = takeEveryPicture();
        prefetch.wait();
        QCOMPARE(ahead.size(), 16);
        QCOMPARE(merido::picturesDrawn(), 16);

        const QList<QImage> onDemand = takeEveryPicture();
        QCOMPARE(merido::picturesDrawn(), 32);
        for (int i = 0; i < ahead.size(); ++i) {
            QVERIFY2(!ahead.at(i).isNull(), qPrintable(QString::number(i)));
            QCOMPARE(ahead.at(i).convertToFormat(QImage::Format_ARGB32),
                     onDemand.at(i).convertToFormat(QImage::Format_ARGB32));
        }
        // Only one batch is ever drawn ahead.
        QVERIFY(!merido::reservePicturesAhead());
    }
};

QTEST_MAIN(TestStartupPrefetch)
#include "tst_startupprefetch.moc"
