// Draws the program's icon (a corner of a Go board with a black and a white stone) as PNG files
// of the sizes desktops look for: icon_gen OUTDIR SIZE... writes OUTDIR/SIZExSIZE.png.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>
#include <cstdio>
#include <cstdlib>

namespace {

// The gradient's centre is shifted up and left so that the stone looks lit from there. For a
// radius of 20 the shift is 7 each way and the gradient ends at 26; the far rim, about 30 away,
// keeps the last colour.
void draw_stone(QPainter& painter, QPointF centre, double radius, bool black) {
    QRadialGradient shade(centre - QPointF(radius * 0.35, radius * 0.35), radius * 1.3);
    if (black) {
        shade.setColorAt(0, QColor(110, 110, 110));
        shade.setColorAt(1, QColor(10, 10, 10));
    } else {
        shade.setColorAt(0, QColor(255, 255, 255));
        shade.setColorAt(1, QColor(190, 190, 185));
    }
    // The caller's line pen is still set on the painter and would outline the stone.
    painter.setPen(Qt::NoPen);
    painter.setBrush(shade);
    painter.drawEllipse(centre, radius, radius);
}

QImage draw_icon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, and the rounded corners are never painted over.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    const double margin = s * 0.04;
    QPainterPath board;
    board.addRoundedRect(QRectF(margin, margin, s - 2 * margin, s - 2 * margin), s * 0.14,
                         s * 0.14);
    QLinearGradient wood(0, 0, s, s);
    wood.setColorAt(0, QColor(236, 196, 122));
    wood.setColorAt(1, QColor(204, 150, 78));
    painter.fillPath(board, wood);
    // Three lines each way: at small sizes more would blur into a grey square.
    painter.setClipPath(board);
    // Width grows with the icon, 256 giving about 5.3, but stays at 1 below size 48 so that lines
    // do not fade.
    painter.setPen(QPen(QColor(70, 45, 20), std::max(1.0, s / 48)));
    for (int i = 1; i <= 3; ++i) {
        const double at = s * 0.25 * i;
        painter.drawLine(QPointF(at, margin), QPointF(at, s - margin));
        painter.drawLine(QPointF(margin, at), QPointF(s - margin, at));
    }
    painter.setClipping(false);
    draw_stone(painter, QPointF(s * 0.5, s * 0.5), s * 0.2, true);
    // The centres are about 0.35 of the size apart and the radii add up to 0.4, so the white
    // stone, drawn last, overlaps the black one.
    draw_stone(painter, QPointF(s * 0.75, s * 0.25), s * 0.2, false);
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: icon_gen OUTDIR SIZE...\n", stderr);
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        // Text without a leading number gives 0, which the lower bound refuses. Icons written
        // before a bad size stay on disk.
        const int size = std::atoi(argv[i]);
        if (size < 8 || size > 1024) {
            std::fprintf(stderr, "icon_gen: bad size %s\n", argv[i]);
            return 2;
        }
        const QString file = QString("%1/%2x%2.png").arg(argv[1]).arg(size);
        if (!draw_icon(size).save(file, "PNG")) {
            std::fprintf(stderr, "icon_gen: cannot write %s\n", file.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
