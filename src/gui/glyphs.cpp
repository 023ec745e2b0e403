#include "glyphs.h"

#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

#include <iterator>
#include <utility>

namespace merido {
namespace {

const QColor kInk(0x26, 0x32, 0x38);
const QColor kAlert(0xc6, 0x28, 0x28);

// A transparent square image and an antialiased painter drawing into it. Images, unlike pixmaps,
// may be drawn on any thread and before the application object exists.
class Canvas {
public:
    explicit Canvas(int size) : image_(size, size, QImage::Format_ARGB32_Premultiplied) {
        image_.fill(Qt::transparent);
        painter_.begin(&image_);
        painter_.setRenderHint(QPainter::Antialiasing);
    }
    QPainter& painter() { return painter_; }
    QImage take() {
        painter_.end();
        return std::move(image_);
    }

private:
    QImage image_;
    QPainter painter_;
};

QPen inkPen(qreal width, const QColor& color = kInk) {
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A loudspeaker drawn in a 12 x 16 box whose top left corner is at origin.
void drawSpeaker(QPainter& p, QPointF origin, qreal scale) {
    p.save();
    p.translate(origin);
    p.scale(scale, scale);
    QPainterPath speaker;
    speaker.moveTo(0, 5);
    speaker.lineTo(4, 5);
    speaker.lineTo(10, 0);
    speaker.lineTo(10, 16);
    speaker.lineTo(4, 11);
    speaker.lineTo(0, 11);
    speaker.closeSubpath();
    p.setPen(inkPen(1.2));
    p.setBrush(kInk);
    p.drawPath(speaker);
    p.restore();
}

QImage volumeGlyph(bool withPlus) {
    Canvas canvas(24);
    QPainter& p = canvas.painter();
    drawSpeaker(p, QPointF(2, 4), 1.0);
    p.setPen(inkPen(2.4));
    p.drawLine(QPointF(14.5, 12), QPointF(21.5, 12));
    if (withPlus) {
        p.drawLine(QPointF(18, 8.5), QPointF(18, 15.5));
    }
    return canvas.take();
}

// A bold arrow with a short shaft, pointing up or (mirrored) down.
QImage cursorGlyph(bool pointingUp) {
    Canvas canvas(32);
    QPainter& p = canvas.painter();
    if (!pointingUp) {
        p.translate(0, 32);
        p.scale(1, -1);
    }
    QPainterPath head;
    head.moveTo(16, 6);
    head.lineTo(26.5, 19);
    head.lineTo(5.5, 19);
    head.closeSubpath();
    p.setPen(inkPen(3.0));
    p.setBrush(kInk);
    p.drawPath(head);
    p.setPen(inkPen(5.0));
    p.drawLine(QPointF(16, 19), QPointF(16, 26));
    return canvas.take();
}

// A filled triangle whose tip is at tip and which points along angle (radians).
void drawArrowHead(QPainter& p, QPointF tip, qreal angle, qreal length, qreal halfWidth) {
    const QPointF along(qCos(angle), qSin(angle));
    const QPointF across(-along.y(), along.x());
    const QPointF base = tip - along * length;
    QPainterPath head;
    head.moveTo(tip);
    head.lineTo(base + across * halfWidth);
    head.lineTo(base - across * halfWidth);
    head.closeSubpath();
    p.setPen(inkPen(1.0));
    p.setBrush(kInk);
    p.drawPath(head);
}

// The logo in a 48 x 48 design space, scaled to side x side pixels.
QImage drawLogo(int side) {
    Canvas canvas(side);
    QPainter& p = canvas.painter();
    p.scale(side / 48.0, side / 48.0);

    // Cabinet.
    QLinearGradient cabinet(0, 10, 0, 38);
    cabinet.setColorAt(0, QColor(0x54, 0x6e, 0x7a));
    cabinet.setColorAt(1, kInk);
    p.setPen(QPen(QColor(0x1c, 0x25, 0x29), 1.0));
    p.setBrush(cabinet);
    p.drawRoundedRect(QRectF(2.5, 10.5, 43, 27), 4, 4);

    // Feet.
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawRect(QRectF(7, 37.5, 6, 2.5));
    p.drawRect(QRectF(35, 37.5, 6, 2.5));

    // Display window with a glowing level bar.
    p.setBrush(QColor(0x0b, 0x1f, 0x26));
    p.drawRoundedRect(QRectF(7, 15, 20, 8), 1.5, 1.5);
    p.setBrush(QColor(0x4d, 0xd0, 0xe1));
    const qreal barHeights[] = {2, 3.5, 5, 3, 4.5, 2.5};
    for (int i = 0; i < 6; ++i) {
        p.drawRect(QRectF(9 + i * 2.8, 21.5 - barHeights[i], 1.8, barHeights[i]));
    }

    // Small source buttons under the display.
    p.setBrush(QColor(0xb0, 0xbe, 0xc5));
    for (int i = 0; i < 4; ++i) {
        p.drawRoundedRect(QRectF(7.5 + i * 5, 27.5, 3.5, 3.5), 1, 1);
    }

    // Volume knob with its pointer.
    QRadialGradient knob(QPointF(34, 21), 9);
    knob.setColorAt(0, QColor(0xf5, 0xf5, 0xf5));
    knob.setColorAt(1, QColor(0x90, 0xa4, 0xae));
    p.setPen(QPen(QColor(0x1c, 0x25, 0x29), 1.0));
    p.setBrush(knob);
    p.drawEllipse(QPointF(36, 24), 8, 8);
    p.setPen(inkPen(1.8));
    p.drawLine(QPointF(36, 24), QPointF(31.5, 19.5));
    return canvas.take();
}

QImage drawEnterGlyph() {
    Canvas canvas(32);
    QPainter& p = canvas.painter();
    QPainterPath bend;
    bend.moveTo(25, 6);
    bend.lineTo(25, 19);
    bend.lineTo(12, 19);
    p.setPen(inkPen(3.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(bend);
    drawArrowHead(p, QPointF(4.5, 19), M_PI, 9.5, 6.5);
    return canvas.take();
}

QImage drawRefreshGlyph() {
    Canvas canvas(32);
    QPainter& p = canvas.painter();
    const QPointF centre(16, 16);
    const qreal radius = 9.5;
    const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    // Two arcs of 125 degrees, each ending in a head that points along its direction of travel.
    for (const int startDegrees : {25, 205}) {
        const int spanDegrees = 125;
        p.setPen(inkPen(3.2));
        p.setBrush(Qt::NoBrush);
        p.drawArc(circle, startDegrees * 16, spanDegrees * 16);
        // Arc angles run counter-clockwise with y up; on screen y runs down.
        const qreal end = qDegreesToRadians(-double(startDegrees + spanDegrees));
        const QPointF endPoint = centre + QPointF(qCos(end), qSin(end)) * radius;
        const qreal travel = end - M_PI / 2;
        drawArrowHead(p, endPoint + QPointF(qCos(travel), qSin(travel)) * 5.0, travel, 8.0, 5.5);
    }
    return canvas.take();
}

QImage drawMuteGlyph() {
    Canvas canvas(32);
    QPainter& p = canvas.painter();
    drawSpeaker(p, QPointF(3, 6.5), 1.25);
    p.setPen(inkPen(3.0, kAlert));
    p.drawLine(QPointF(19.5, 11.5), QPointF(28.5, 20.5));
    p.drawLine(QPointF(28.5, 11.5), QPointF(19.5, 20.5));
    return canvas.take();
}

QImage drawSearchGlyph() {
    Canvas canvas(16);
    QPainter& p = canvas.painter();
    p.setPen(inkPen(1.8));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(6.5, 6.5), 4.2, 4.2);
    p.setPen(inkPen(2.6));
    p.drawLine(QPointF(9.8, 9.8), QPointF(14, 14));
    return canvas.take();
}

// The sides at which the application icon is drawn.
constexpr int kIconSides[] = {16, 24, 32, 48, 64, 128, 256};
constexpr int kIconSideCount = int(std::size(kIconSides));

// The logo as an icon: each size is drawn when asked for and not kept, so the window's icon
// holds no pictures once the window system has its copy.
class LogoIconEngine : public QIconEngine {
public:
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int wanted = qMin(size.width(), size.height());
        if (wanted <= 0) {
            return QPixmap();
        }
        // The smallest drawn size that is big enough, scaled down when it is bigger.
        int index = kIconSideCount - 1;
        while (index > 0 && kIconSides[index - 1] >= wanted) {
            --index;
        }
        QImage image = drawLogo(kIconSides[index]);
        if (image.width() > wanted) {
            image = image.scaled(wanted, wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        return QPixmap::fromImage(std::move(image));
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = qMin(qMin(size.width(), size.height()), kIconSides[kIconSideCount - 1]);
        return QSize(side, side);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const int side : kIconSides) {
            sizes.append(QSize(side, side));
        }
        return sizes;
    }

    QIconEngine* clone() const override { return new LogoIconEngine; }
    QString key() const override { return QStringLiteral("merido-logo"); }
};

}  // namespace

QPixmap volumeDownGlyph() {
    return QPixmap::fromImage(volumeGlyph(false));
}

QPixmap volumeUpGlyph() {
    return QPixmap::fromImage(volumeGlyph(true));
}

QPixmap cursorUpGlyph() {
    return QPixmap::fromImage(cursorGlyph(true));
}

QPixmap cursorDownGlyph() {
    return QPixmap::fromImage(cursorGlyph(false));
}

QPixmap enterGlyph() {
    return QPixmap::fromImage(drawEnterGlyph());
}

QPixmap refreshGlyph() {
    return QPixmap::fromImage(drawRefreshGlyph());
}

QPixmap muteGlyph() {
    return QPixmap::fromImage(drawMuteGlyph());
}

QPixmap searchGlyph() {
    return QPixmap::fromImage(drawSearchGlyph());
}

QPixmap logoPicture() {
    return QPixmap::fromImage(drawLogo(48));
}

QIcon appIcon() {
    return QIcon(new LogoIconEngine);
}

}  // namespace merido
