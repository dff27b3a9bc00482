/*
 * Paints the program's pictures with QPainter from plain shapes. Each icon starts on a fully
 * transparent square canvas, and begin scales the painter so that 24 units span the image. All
 * coordinates below therefore sit on the 24-unit grid at any pixel size. Shared helpers give the
 * colours, the lit gradient, the blue disc behind the run-state icons, round pens and a bold font.
 * logo reuses the window emblem, drawn at a chosen size on an opaque white image, beside a name
 * shrunk to fit.
 */
#include "tools/icongen/IconArt.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

namespace {

const QColor kBlue(0x1f, 0x6f, 0xd6);
const QColor kBlueDark(0x12, 0x45, 0x96);
const QColor kInk(0x3a, 0x44, 0x50);
const QColor kGreen(0x2e, 0x9e, 0x4f);
const QColor kOrange(0xe8, 0x86, 0x14);
const QColor kPurple(0x7b, 0x4f, 0xc9);

QImage canvas(int size)
{
    // Unpainted pixels keep alpha 0, which the icon writer turns into set mask bits.
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// A painter on the 24-unit grid.
void begin(QPainter& p, QImage& img)
{
    p.begin(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // For a 48-pixel canvas each unit is 2 pixels. Pens, paths and font pixel sizes are all scaled
    // the same way.
    p.scale(img.width() / 24.0, img.height() / 24.0);
}

QBrush shaded(const QColor& base, const QRectF& r)
{
    // The gradient runs down the given rectangle, from 35% lighter at the top to the base colour
    // at the bottom. It is in grid units, so it follows the shape at any size.
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, base.lighter(135));
    g.setColorAt(1, base);
    return g;
}

// The round blue button behind the run-state actions.
void disc(QPainter& p)
{
    // A 21-unit circle centred at (12, 12). With its 1-unit pen it spans 1 to 23 and stays inside
    // the canvas.
    const QRectF r(1.5, 1.5, 21, 21);
    p.setPen(QPen(kBlueDark, 1.0));
    p.setBrush(shaded(kBlue, r));
    p.drawEllipse(r);
}

QPen roundPen(const QColor& c, qreal width)
{
    return QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QFont boldFont(qreal pixelSize)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    // A pixel size must be positive, so very small requests are raised to 1. For example, 0.4
    // rounds to 0 and becomes 1.
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    return f;
}

// Peaks of a chromatogram above a base line, on the 24-unit grid.
QPainterPath peaks()
{
    // The line starts and ends on the base line at y = 18 and rises to three peaks. The middle
    // one, at x 12.8 up to y 4.5, is the tallest.
    QPainterPath path(QPointF(3.5, 18));
    path.lineTo(5, 18);
    path.cubicTo(6.6, 18, 6.8, 12.5, 7.7, 12.5);
    path.cubicTo(8.6, 12.5, 8.8, 18, 10, 18);
    path.cubicTo(11.4, 18, 11.6, 4.5, 12.8, 4.5);
    path.cubicTo(14, 4.5, 14.2, 18, 15.6, 18);
    path.cubicTo(16.6, 18, 16.8, 9.5, 17.8, 9.5);
    path.cubicTo(18.8, 9.5, 19, 18, 20, 18);
    path.lineTo(20.5, 18);
    return path;
}

void drawEmblem(QPainter& p)
{
    const QRectF tile(1, 1, 22, 22);
    QLinearGradient g(tile.topLeft(), tile.bottomRight());
    g.setColorAt(0, kBlue);
    g.setColorAt(1, kBlueDark.darker(120));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(tile, 4.5, 4.5);

    const QPainterPath line = peaks();
    // Closing the path joins its end back to its start along the base line, so the fill covers the
    // area under the peaks. The fill is drawn first so the white line lies on top.
    QPainterPath area = line;
    area.closeSubpath();
    p.setBrush(QColor(255, 255, 255, 70));
    p.drawPath(area);
    p.setBrush(Qt::NoBrush);
    p.setPen(roundPen(Qt::white, 1.7));
    p.drawPath(line);
    // The largest peak is the component of interest.
    p.setPen(Qt::NoPen);
    p.setBrush(kOrange);
    // The dot sits on top of the tallest peak of peaks().
    p.drawEllipse(QPointF(12.8, 4.6), 1.6, 1.6);
}

void clockHands(QPainter& p, const QPointF& c, const QColor& colour, qreal width)
{
    p.setPen(roundPen(colour, width));
    p.drawLine(c, c + QPointF(0, -4.6));
    p.drawLine(c, c + QPointF(3.4, 0));
}

}

QImage IconArt::windowIcon(int size)
{
    QImage img = canvas(size);
    QPainter p;
    begin(p, img);
    drawEmblem(p);
    return img;
}

QImage IconArt::history(int size)
{
    QImage img = canvas(size);
    QPainter p;
    begin(p, img);
    const QPointF c(12.5, 12);
    const qreal r = 8;
    const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);

    // A circle that runs backwards: from the lower left round to the upper
    // left, where the arrow head points on, against the clock.
    const qreal from = 205;
    // The sweep is 275 degrees. Qt counts positive angles against the clock, and 480 is the same
    // direction as 120, up and to the left.
    const qreal to = 480;
    QPainterPath arc;
    arc.arcMoveTo(box, from);
    arc.arcTo(box, from, to - from);
    p.setPen(roundPen(kBlueDark, 2.0));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arc);

    // Head along the tangent at the arc's end (screen y grows downwards).
    const qreal a = qDegreesToRadians(to);
    const QPointF end = arc.currentPosition();
    // At angle a the arc's point is the centre plus r(cos a, -sin a). Its derivative (-sin a, -cos
    // a) is the direction of travel, and (cos a, -sin a) points outward. At 120 degrees, ahead is
    // about (-0.87, 0.5) and out is about (-0.5, -0.87).
    const QPointF ahead(-qSin(a), -qCos(a));
    const QPointF out(qCos(a), -qSin(a));
    // The tip lies 3.6 units ahead of the arc's end. The two base corners lie 3.4 units to either
    // side, a little behind, so the head covers the line's round cap.
    QPainterPath head(end + ahead * 3.6);
    head.lineTo(end + out * 3.4 - ahead * 0.4);
    head.lineTo(end - out * 3.4 - ahead * 0.4);
    head.closeSubpath();
    p.setPen(roundPen(kBlueDark, 0.6));
    p.setBrush(kBlueDark);
    p.drawPath(head);

    clockHands(p, c, kInk, 1.8);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(c, 1.2, 1.2);
    return img;
}

QImage IconArt::clock(int size)
{
    QImage img = canvas(size);
    QPainter p;
    begin(p, img);
    const QPointF c(12, 13);

    // Crown and button on top, so it reads as a timer.
    p.setPen(Qt::NoPen);
    p.setBrush(kBlueDark);
    p.drawRoundedRect(QRectF(10, 1.2, 4, 2.2), 0.6, 0.6);
    p.drawRect(QRectF(11.2, 2.8, 1.6, 2));

    const QRectF face(c.x() - 9, c.y() - 9, 18, 18);
    // The gradient's centre is offset up and to the left of the face, so the highlight falls
    // there.
    QRadialGradient g(c - QPointF(2, 2), 10);
    g.setColorAt(0, Qt::white);
    g.setColorAt(1, QColor(0xdc, 0xe6, 0xf4));
    p.setPen(QPen(kBlueDark, 1.8));
    p.setBrush(g);
    p.drawEllipse(face);

    p.setPen(roundPen(kInk, 1.2));
    // Four turns of 90 degrees about the centre put a short tick at 12, 3, 6 and 9 o'clock,
    // between radius 5.6 and 7 inside the face of radius 9.
    for (int i = 0; i < 4; ++i) {
        p.save();
        p.translate(c);
        p.rotate(90 * i);
        p.drawLine(QPointF(0, -7), QPointF(0, -5.6));
        p.restore();
    }
    clockHands(p, c, kInk, 1.6);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xd0, 0x30, 0x30));
    p.drawEllipse(c, 1.1, 1.1);
    return img;
}

QImage IconArt::stop(int size)
{
    QImage img = canvas(size);
    QPainter p;
    begin(p, img);
    disc(p);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(7.75, 7.75, 8.5, 8.5), 1, 1);
    return img;
}

QImage IconArt::play(int size)
{
    QImage img = canvas(size);
    QPainter p;
    begin(p, img);
    disc(p);
    // Shifted right of the centre so it looks centred.
    QPainterPath tri(QPointF(9.3, 6.8));
    tri.lineTo(17.6, 12);
    tri.lineTo(9.3, 17.2);
    tri.closeSubpath();
    // The white round-joined pen around the filled triangle rounds its corners.
    p.setPen(roundPen(Qt::white, 1.0));
    p.setBrush(Qt::white);
    p.drawPath(tri);
    return img;
}

QImage IconArt::automatic(int size)
{
    QImage img = canvas(size);
    QPainter p;
    begin(p, img);
    disc(p);
    // Flat caps and a miter join keep the letter's apex and feet sharp. The crossbar at y 13.8
    // uses the same flat caps.
    QPen pen(Qt::white, 2.3, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPainterPath a(QPointF(7.4, 17.6));
    a.lineTo(12, 6.6);
    a.lineTo(16.6, 17.6);
    p.drawPath(a);
    p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(9.4, 13.8), QPointF(14.6, 13.8));
    return img;
}

QImage IconArt::channel(int size, int number)
{
    static const QColor colours[] = { kBlue, kGreen, kOrange };
    // Colours cycle with the number: 1 is blue, 2 green, 3 orange, and 4 is blue again. number
    // must be at least 1, since a smaller number gives a negative index.
    const QColor base = colours[(number - 1) % 3];
    QImage img = canvas(size);
    QPainter p;
    begin(p, img);
    const QRectF r(2, 2, 20, 20);
    p.setPen(QPen(base.darker(140), 1.0));
    p.setBrush(shaded(base, r));
    p.drawRoundedRect(r, 4.5, 4.5);

    p.setFont(boldFont(16));
    p.setPen(Qt::white);
    // The text box is nudged down by half a unit within the tile.
    p.drawText(r.adjusted(0, 0.5, 0, 0), Qt::AlignCenter, QString::number(number));
    return img;
}

QImage IconArt::chart(int size)
{
    QImage img = canvas(size);
    QPainter p;
    begin(p, img);
    p.setPen(Qt::NoPen);
    const struct { qreal x, top; QColor colour; } bars[] = {
        { 5.5, 12, kBlue }, { 10.5, 6, kGreen }, { 15.5, 9.5, kOrange },
    };
    for (const auto& b : bars) {
        // Every bar stands on y = 19.5, so its height is 19.5 minus its top. The axes at 20.5 run
        // just below the bars.
        const QRectF r(b.x, b.top, 4, 19.5 - b.top);
        p.setBrush(shaded(b.colour, r));
        p.drawRect(r);
    }
    p.setPen(roundPen(kInk, 1.5));
    p.setBrush(Qt::NoBrush);
    QPainterPath axes(QPointF(3, 2.5));
    axes.lineTo(3, 20.5);
    axes.lineTo(21.5, 20.5);
    p.drawPath(axes);
    return img;
}

QImage IconArt::table(int size)
{
    QImage img = canvas(size);
    QPainter p;
    begin(p, img);
    const QRectF sheet(2.5, 3.5, 19, 17);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(sheet, 1.5, 1.5);
    p.setBrush(kBlue);
    QPainterPath header;
    header.addRoundedRect(sheet, 1.5, 1.5);
    // The rounded sheet cut down to its top 4.5 units keeps the rounded top corners but gives the
    // header a straight lower edge.
    header = header.intersected([&] {
        QPainterPath top;
        top.addRect(QRectF(sheet.left(), sheet.top(), sheet.width(), 4.5));
        return top;
    }());
    p.drawPath(header);

    p.setPen(QPen(QColor(0x8a, 0x96, 0xa6), 1.0));
    for (qreal y : { 12.0, 16.0 })
        p.drawLine(QPointF(sheet.left(), y), QPointF(sheet.right(), y));
    // Column lines start below the header, so they do not cross the blue band.
    for (qreal x : { 8.8, 15.2 })
        p.drawLine(QPointF(x, sheet.top() + 4.5), QPointF(x, sheet.bottom()));
    // The outline is drawn last, over the header and the grid lines.
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(sheet, 1.5, 1.5);
    return img;
}

QImage IconArt::gasCylinder(int size)
{
    QImage img = canvas(size);
    QPainter p;
    begin(p, img);

    // Valve: hand wheel, stem and outlet.
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawRoundedRect(QRectF(8.5, 1.2, 7, 1.8), 0.8, 0.8);
    p.drawRect(QRectF(11, 2.8, 2, 2.4));
    p.drawRect(QRectF(13, 3.4, 2.8, 1.4));
    p.setBrush(QColor(0x9a, 0xa4, 0xb0));
    p.drawRect(QRectF(10.3, 4.8, 3.4, 2));

    // Body with a domed shoulder and a flat foot; lit from the left.
    QPainterPath body(QPointF(7, 11.5));
    body.cubicTo(7, 7.6, 9.2, 6.2, 12, 6.2);
    body.cubicTo(14.8, 6.2, 17, 7.6, 17, 11.5);
    body.lineTo(17, 21);
    body.quadTo(17, 22.5, 15.5, 22.5);
    body.lineTo(8.5, 22.5);
    body.quadTo(7, 22.5, 7, 21);
    body.closeSubpath();
    // The gradient runs across the body's width, from x 7 to 17, with its lightest stop at 30%.
    QLinearGradient g(QPointF(7, 0), QPointF(17, 0));
    g.setColorAt(0, kGreen.darker(115));
    g.setColorAt(0.3, kGreen.lighter(150));
    g.setColorAt(1, kGreen.darker(150));
    p.setPen(QPen(kGreen.darker(190), 0.9));
    p.setBrush(g);
    p.drawPath(body);

    // Label band.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 225));
    // The band is inset 0.45 units from each side of the body.
    p.drawRect(QRectF(7.45, 13, 9.1, 3.6));
    return img;
}

QImage IconArt::logo(int width, int height, const QString& name)
{
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // With a height of 54, the emblem is 46 pixels square at (4, 4), a scale of 46 / 24.
    const int mark = height - 8;
    p.save();
    p.translate(4, 4);
    p.scale(mark / 24.0, mark / 24.0);
    drawEmblem(p);
    p.restore();

    // The name takes the rest of the width, as large as fits.
    const QRectF room(4 + mark + 5, 4, width - (4 + mark + 5) - 3, height - 8);
    qreal px = room.height() * 0.6;
    QFont f = boldFont(px);
    // The font starts at 60% of the room's height, 27.6 for height 46. It shrinks by half a pixel
    // until the name fits the width or the size reaches 6.
    while (px > 6 && QFontMetricsF(f).horizontalAdvance(name) > room.width()) {
        px -= 0.5;
        f = boldFont(px);
    }
    p.setFont(f);
    p.setPen(kBlueDark);
    const QFontMetricsF fm(f);
    // A baseline 0.35 ascents below the room's centre places the capitals close to the vertical
    // middle.
    const qreal base = room.center().y() + fm.ascent() * 0.35;
    p.drawText(QPointF(room.left(), base), name);

    // An orange rule under the name, echoing the emblem's peak.
    p.setPen(Qt::NoPen);
    p.setBrush(kOrange);
    // The rule sits one pixel below the descent and is as wide as the name's advance.
    p.drawRect(QRectF(room.left(), base + fm.descent() + 1, fm.horizontalAdvance(name), 2.5));
    p.end();
    return img;
}
