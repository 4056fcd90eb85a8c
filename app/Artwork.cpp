/*
 * Draws the program's toolbar glyphs and logo with QPainter at run time, and supplies the
 * application icon. paintGlyph describes each glyph once on a 32 x 32 design grid, built from the
 * arrow, page and folderShape helpers and three shared colours. drawGlyph scales that grid onto
 * five pixmap sizes and collects them in one QIcon. drawLogo paints a disk motif and a rimmed word
 * into a pixmap sized for a given pixel ratio. applicationIcon prefers the desktop theme's icon
 * over the copies built into the program.
 */
#include "Artwork.h"

#include <QPainter>
#include <QPainterPath>

namespace quarvin {

namespace {

const QColor kInk(0x33, 0x4d, 0x80);
const QColor kPaper(0xfb, 0xfb, 0xf6);
const QColor kFolder(0xe8, 0xb8, 0x4a);

// Draws a shaft from `from` to `to` and two 8-unit barbs at the tip `to`.
void arrow(QPainter &p, QPointF from, QPointF to)
{
    // The reversed line starts at the tip and points back along the shaft, so rotating copies of
    // it by ±40 degrees gives the two barbs.
    QLineF back(to, from);
    QLineF a = back, b = back;
    a.setLength(8);
    b.setLength(8);
    // setAngle keeps the start point, the tip, fixed. For the Back glyph (27,16) to (5,16), the
    // back line has angle 0, so the barbs end about 6.1 units right of the tip and 5.1 units above
    // and below it.
    a.setAngle(back.angle() + 40);
    b.setAngle(back.angle() - 40);
    // A pale rim under the ink keeps the arrow visible on a dark toolbar;
    // on a light one it does not show.
    for (const QPen &pen : {QPen(QColor(255, 255, 255, 150), 5.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin),
                            QPen(kInk, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)}) {
        // The rim pen comes first in the list, so the narrower ink strokes are painted over it and
        // only the rim's edges show.
        p.setPen(pen);
        p.drawLine(from, to);
        p.drawLine(a);
        p.drawLine(b);
    }
}

// Leaves its pen and brush on the painter, which is why callers set their own pen again before
// drawing on the page.
void page(QPainter &p, QRectF r)
{
    p.setPen(QPen(kInk, 1.4));
    p.setBrush(kPaper);
    p.drawRect(r);
}

void folderShape(QPainter &p, QRectF r)
{
    QPainterPath path;
    path.moveTo(r.left(), r.top() + 4);
    path.lineTo(r.left() + r.width() * 0.4, r.top() + 4);
    path.lineTo(r.left() + r.width() * 0.5, r.top());
    path.lineTo(r.right(), r.top());
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(QPen(kFolder.darker(150), 1.4));
    p.setBrush(kFolder);
    p.drawPath(path);
}

}  // namespace

namespace {

// Draws a glyph on a 32 x 32 canvas (the painter scales it to the size
// wanted).
void paintGlyph(QPainter &p, Glyph glyph)
{
    // There is no default case, so a Glyph value without a case paints nothing and drawGlyph
    // returns a fully transparent icon.
    switch (glyph) {
    case Glyph::Open:
        folderShape(p, QRectF(3, 8, 26, 19));
        // The arrow starts inside the folder body and points up through its top edge.
        arrow(p, QPointF(16, 24), QPointF(16, 12));
        break;
    case Glyph::Back:
        arrow(p, QPointF(27, 16), QPointF(5, 16));
        break;
    case Glyph::Forward:
        arrow(p, QPointF(5, 16), QPointF(27, 16));
        break;
    case Glyph::Up:
        arrow(p, QPointF(16, 28), QPointF(16, 5));
        break;
    case Glyph::Search:
        p.setPen(QPen(kInk, 3));
        p.setBrush(QColor(0xdd, 0xee, 0xff));
        p.drawEllipse(QPointF(13, 13), 8, 8);
        p.setPen(QPen(kInk, 4.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(19, 19), QPointF(27, 27));
        break;
    case Glyph::Needed:
        page(p, QRectF(6, 3, 20, 26));
        p.setPen(QPen(QColor(0x2e, 0x9e, 0x3a), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(10, 17), QPointF(15, 23), QPointF(24, 9)}));
        break;
    case Glyph::NotNeeded:
        page(p, QRectF(6, 3, 20, 26));
        p.setPen(QPen(QColor(0xc0, 0x30, 0x30), 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(11, 10), QPointF(21, 22));
        p.drawLine(QPointF(21, 10), QPointF(11, 22));
        break;
    case Glyph::Clear:
        page(p, QRectF(6, 3, 20, 26));
        p.setPen(QPen(kInk, 1.2));
        p.setBrush(QColor(0xf0, 0x9a, 0xa8));
        p.drawPolygon(QPolygonF({QPointF(9, 22), QPointF(19, 11), QPointF(26, 17), QPointF(18, 27), QPointF(12, 27)}));
        break;
    case Glyph::Save:
        p.setPen(QPen(kInk, 1.4));
        p.setBrush(QColor(0x4a, 0x6f, 0xb0));
        p.drawRoundedRect(QRectF(4, 4, 24, 24), 2, 2);
        p.setBrush(kPaper);
        p.drawRect(QRectF(9, 4, 14, 9));
        p.setBrush(QColor(0xdd, 0xdd, 0xdd));
        p.drawRect(QRectF(8, 18, 16, 10));
        break;
    case Glyph::Print:
        page(p, QRectF(9, 3, 14, 10));
        p.setPen(QPen(kInk, 1.4));
        p.setBrush(QColor(0x8a, 0x93, 0xa3));
        p.drawRoundedRect(QRectF(3, 12, 26, 11), 2, 2);
        page(p, QRectF(9, 19, 14, 10));
        break;
    case Glyph::Export:
        page(p, QRectF(5, 3, 18, 26));
        p.setPen(QPen(kInk, 1.2));
        // Draws text rules at y 9, 13, 17 and 21; the next step, 25, exceeds 23 and ends the loop.
        for (int y = 9; y <= 23; y += 4)
            p.drawLine(QPointF(8, y), QPointF(19, y));
        arrow(p, QPointF(17, 20), QPointF(29, 20));
        break;
    case Glyph::About:
        p.setPen(QPen(kInk, 1.4));
        p.setBrush(QColor(0x3c, 0x78, 0xd8));
        p.drawEllipse(QPointF(16, 16), 13, 13);
        p.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(16, 14), QPointF(16, 23));
        // With the round-capped 3.5-unit pen, a single point renders as a dot above the stem.
        p.drawPoint(QPointF(16, 9));
        break;
    case Glyph::Close:
        p.setPen(QPen(QColor(0x2e, 0x9e, 0x3a), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(7, 17), QPointF(13, 24), QPointF(25, 8)}));
        break;
    }
}

}  // namespace

QIcon drawGlyph(Glyph glyph)
{
    // Drawn anew for each size, up to the 64 pixels a 32-pixel picture
    // takes at a pixel ratio of 2, so no size is a stretched bitmap.
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // Maps the 32-unit design grid onto the pixmap: 16 gives a factor of 0.5, 24 gives 0.75
        // and 64 gives 2.
        p.scale(size / 32.0, size / 32.0);
        paintGlyph(p, glyph);
        // The painter must end before the pixmap is handed to the icon, so that all drawing is
        // complete in it.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

QPixmap drawLogo(int width, int height, qreal pixelRatio)
{
    // Allocates in device pixels. For example, 48 x 48 at a ratio of 1.5 becomes 72 x 72; after
    // setDevicePixelRatio, all painting below stays in device-independent units.
    QPixmap pm(qRound(width * pixelRatio), qRound(height * pixelRatio));
    pm.setDevicePixelRatio(pixelRatio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // A disk with a catalogue card: a stylised "Q".
    const QPointF c(width / 2.0, height / 2.0 - 3);
    // Keeps a 4-unit margin inside the smaller side; a 48 x 48 logo gets a radius of 20.
    const double r = std::min(width, height) / 2.0 - 4;
    p.setPen(QPen(kInk, 2));
    p.setBrush(QColor(0x3c, 0x78, 0xd8));
    p.drawEllipse(c, r, r);
    p.setBrush(Qt::white);
    p.drawEllipse(c, r * 0.45, r * 0.45);
    p.setPen(QPen(QColor(0xe8, 0xb8, 0x4a), 4, Qt::SolidLine, Qt::RoundCap));
    // A diagonal stroke from just outside the inner disk to slightly past the outer edge, down and
    // to the right, forms the tail of the "Q".
    p.drawLine(c + QPointF(r * 0.3, r * 0.3), c + QPointF(r * 1.05, r * 1.1));
    QFont f = p.font();
    f.setPixelSize(8);
    f.setBold(true);
    p.setFont(f);
    // The word with a pale rim, readable on a light or a dark toolbar.
    const QString word = QStringLiteral("light");
    const QFontMetricsF metrics(f);
    QPainterPath text;
    // Centres the word horizontally by its advance, and vertically in the bottom 10-pixel band:
    // the baseline is the band's top plus half of (10 + ascent - descent).
    text.addText(QPointF((width - metrics.horizontalAdvance(word)) / 2.0, height - 10 + (10 + metrics.ascent()
                                                                                             - metrics.descent()) / 2.0),
                 f, word);
    // The outline is stroked first with no fill. The fill then covers the inner half of that
    // stroke, leaving only the outer half as a rim.
    p.setPen(QPen(QColor(255, 255, 255, 170), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(text);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawPath(text);
    return pm;
}

QIcon applicationIcon()
{
    QIcon builtIn;
    // Each resource file is registered with its nominal size, so QIcon can pick the closest one
    // for a requested size.
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        builtIn.addFile(QStringLiteral(":/icons/%1/quarvin-light.png").arg(size), QSize(size, size));
    // The built-in set is used only when the current theme has no icon by that name.
    return QIcon::fromTheme(QStringLiteral("quarvin-light"), builtIn);
}

}  // namespace quarvin
