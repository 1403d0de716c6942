// Draws the image assets the client ships: the two wood-grain board textures, the cherry-blossom
// petals of the promotion popup and the navigation icons. Run by the build; writes PNG files.
// Usage: jorvo_asset_gen OUTPUT_DIR

#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <numbers>

namespace {

// Smooth value noise on an integer lattice; deterministic so every build draws the same wood.
double lattice(int x, int y, std::uint32_t seed) {
    // The coordinates become unsigned before the multiplication, so negative lattice points and
    // overflow wrap modulo 2^32 instead of being undefined behaviour.
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u +
                      static_cast<std::uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    // Keeps the low 24 bits and divides by their largest value, so both 0 and 1 can occur.
    return static_cast<double>(h & 0xffffffu) / static_cast<double>(0xffffffu);
}

// Blends the values at the four lattice corners around the point. floor, unlike a plain cast, also
// finds the right cell left of zero: x = -0.25 gives cell -1 and tx = 0.75. wood_texture needs
// this, as its warp can push u below zero.
double value_noise(double x, double y, std::uint32_t seed) {
    const double fx = std::floor(x);
    const double fy = std::floor(y);
    const int ix = static_cast<int>(fx);
    const int iy = static_cast<int>(fy);
    double tx = x - fx;
    double ty = y - fy;
    // Smoothstep flattens the slope to zero at both ends of a cell, so neighbouring cells meet
    // without a crease; 0.25 becomes 0.15625.
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    const double a = lattice(ix, iy, seed);
    const double b = lattice(ix + 1, iy, seed);
    const double c = lattice(ix, iy + 1, seed);
    const double d = lattice(ix + 1, iy + 1, seed);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Adds layers of noise, each at about twice the frequency and half the weight of the one before.
// Dividing by the summed weights keeps the result within 0 to 1 for any number of layers: two
// layers weigh 0.5 and 0.25, hence 2/3 and 1/3. octaves must be at least 1, or the division is
// 0/0.
double fbm(double x, double y, std::uint32_t seed, int octaves) {
    double sum = 0;
    double amp = 0.5;
    double norm = 0;
    for (int i = 0; i < octaves; ++i) {
        // Each layer has its own seed, so it is not a shrunken copy of the layer above.
        sum += amp * value_noise(x, y, seed + static_cast<std::uint32_t>(i) * 101u);
        norm += amp;
        // With a factor of exactly 2, the lattice points of one layer would all fall on lattice
        // points of the next.
        x *= 2.03;
        y *= 2.03;
        amp *= 0.5;
    }
    return sum / norm;
}

struct WoodPalette {
    QColor base;   // the open wood between the grain lines
    QColor grain;  // the late-wood lines
    QColor glow;   // broad lighter patches
    std::uint32_t seed;
};

// The clamp lets callers pass a raw weight: the glow weight in wood_texture runs from -0.56 to
// 1.04.
QColor mix(const QColor& a, const QColor& b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// Straight ("masame") grain running top to bottom, as on a good kaya board: thin, slightly
// wavy late-wood lines at irregular spacing, fine fibres, and broad variations of tone.
QImage wood_texture(int size, const WoodPalette& p) {
    // RGB32 holds one 32-bit value per pixel, the size of QRgb, which is what lets the loop write
    // through the scan line.
    QImage img(size, size, QImage::Format_RGB32);
    for (int y = 0; y < size; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < size; ++x) {
            // Shifts the grain sideways by at most 19 pixels either way. The noise changes more
            // slowly along y than along x, so the lines bend gently on their way down.
            const double warp = 38.0 * (fbm(x * 0.004, y * 0.0012, p.seed, 4) - 0.5);
            const double u = x + warp;
            // Between 13 and 25 pixels. The second noise coordinate is fixed, so the spacing
            // varies across the board and follows the warped lines downwards.
            const double spacing = 13.0 + 12.0 * fbm(u * 0.01, 3.7, p.seed + 7, 2);
            // One dark line appears per whole step of phase; at a steady spacing of 20 that is a
            // line every 20 pixels, and the added noise makes the distances uneven.
            const double phase = u / spacing + 2.5 * fbm(u * 0.002, y * 0.0005, p.seed + 11, 2);
            const double ring = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * phase);
            // The sixth power narrows the wave to thin lines: a peak of 1 stays 1, while 0.5 drops
            // to about 0.016.
            const double line = std::pow(ring, 6.0);
            // The frequency along x is 60 times that along y, which stretches the noise into fine
            // vertical streaks. Subtracting 0.5 lets a fibre lighten as well as darken.
            const double fibre = fbm(x * 0.9, y * 0.015, p.seed + 23, 2) - 0.5;
            const double broad = fbm(x * 0.0016, y * 0.0011, p.seed + 31, 3);
            // A broad value up to 0.35 gives no glow; 0.6 gives a weight of 0.4.
            QColor c = mix(p.base, p.glow, (broad - 0.35) * 1.6);
            // The grain weight ranges from -0.01, clamped to 0 by mix, up to 0.35, so the pure
            // grain colour is never reached.
            c = mix(c, p.grain, 0.26 * line + 0.10 * fibre + 0.04);
            row[x] = c.rgb();
        }
    }
    return img;
}

// One petal of the cherry blossom: a rounded teardrop with the notch at its outer end.
QPainterPath petal_path(double length, double width) {
    // The base sits at the origin and the tip points to negative y, which is up in Qt, so rotating
    // the painter swings the petal about its base.
    QPainterPath path;
    path.moveTo(0, 0);
    path.cubicTo(width * 0.55, -length * 0.10, width * 0.62, -length * 0.80, width * 0.18, -length);
    // The notch cuts back to 86% of the length: a petal of 34 has its two tips at -34 and the
    // notch at -29.24.
    path.lineTo(0, -length * 0.86);
    path.lineTo(-width * 0.18, -length);
    path.cubicTo(-width * 0.62, -length * 0.80, -width * 0.55, -length * 0.10, 0, 0);
    return path;
}

// The gradient runs from base to tip in the petal's own coordinates, so length must be the value
// given to petal_path.
void fill_petal(QPainter& p, const QPainterPath& path, const QColor& inner, const QColor& outer,
                double length) {
    QLinearGradient g(0, 0, 0, -length);
    g.setColorAt(0.0, inner);
    g.setColorAt(1.0, outer);
    p.setPen(QPen(QColor(194, 24, 91, 90), 0.8));
    p.setBrush(g);
    p.drawPath(path);
}

QImage petal_image(int index) {
    const int size = 44;
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it must be cleared before anything is drawn over it.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(size / 2.0, size / 2.0);
    switch (index) {
        case 0: {  // a whole blossom
            for (int k = 0; k < 5; ++k) {
                // save and restore keep the turns from adding up, so the petals stand at 0, 72,
                // 144, 216 and 288 degrees.
                p.save();
                p.rotate(72.0 * k);
                fill_petal(p, petal_path(19, 15), QColor("#ff85a1"), QColor("#ffd6e0"), 19);
                p.restore();
            }
            // Drawn after the petals to cover the point where their bases meet; it fades to
            // nothing at its rim.
            QRadialGradient heart(0, 0, 6);
            heart.setColorAt(0, QColor("#ff1493"));
            heart.setColorAt(1, QColor(255, 105, 180, 0));
            p.setPen(Qt::NoPen);
            p.setBrush(heart);
            p.drawEllipse(QPointF(0, 0), 6, 6);
            p.setBrush(QColor("#ffd400"));
            for (int k = 0; k < 5; ++k) {
                // The offset of 0.6 radians keeps the dots about 20 degrees away from the petals'
                // axes.
                const double a = 2 * std::numbers::pi * k / 5 + 0.6;
                p.drawEllipse(QPointF(3.2 * std::cos(a), 3.2 * std::sin(a)), 0.9, 0.9);
            }
            break;
        }
        case 1:
            p.rotate(-25);
            // Painter transforms reach the shape in reverse order: the petal first moves down by
            // half its length, 17 of 34, which centres it, and only then turns.
            p.translate(0, 17);
            fill_petal(p, petal_path(34, 26), QColor("#ff69b4"), QColor("#ffc0cb"), 34);
            break;
        case 2:
            p.rotate(40);
            p.translate(0, 16);
            fill_petal(p, petal_path(32, 22), QColor("#ffb7c5"), QColor("#fff0f5"), 32);
            break;
        default:
            p.rotate(110);
            p.translate(0, 15);
            // Applied to the path before the shift and the turn, so it shortens the petal along
            // its own axis, from 30 to 24.
            p.scale(1.0, 0.8);
            fill_petal(p, petal_path(30, 24), QColor("#ff85a1"), QColor("#ffe4ec"), 30);
            break;
    }
    return img;
}

// Navigation icons: a glossy disc with a white glyph, readable on light and dark backgrounds.
QImage nav_icon(const QString& key) {
    const int size = 32;
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QColor top("#e6c27a");
    QColor bottom("#b8913f");
    if (key == "auto") {
        top = QColor("#66c36a");
        bottom = QColor("#3b8f3f");
    } else if (key == "stop") {
        top = QColor("#e06060");
        bottom = QColor("#a83232");
    }
    QLinearGradient disc(0, 1, 0, size - 1);
    disc.setColorAt(0, top);
    disc.setColorAt(1, bottom);
    // The rim is derived from the lower disc colour, so it follows the green and red variants.
    p.setPen(QPen(bottom.darker(130), 1.0));
    p.setBrush(disc);
    p.drawEllipse(QRectF(1.5, 1.5, size - 3, size - 3));
    // The highlight has faded out at y = 17.6, above the ellipse's lower end at 19, so no edge
    // shows.
    QLinearGradient shine(0, 2, 0, size * 0.55);
    shine.setColorAt(0, QColor(255, 255, 255, 110));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(shine);
    p.drawEllipse(QRectF(5, 3, size - 10, size * 0.5));

    // x is the left edge of the triangle whichever way it points, and cy its middle height.
    auto tri = [](double x, double cy, double w, double h, bool right) {
        QPainterPath t;
        if (right) {
            t.moveTo(x, cy - h / 2);
            t.lineTo(x + w, cy);
            t.lineTo(x, cy + h / 2);
        } else {
            t.moveTo(x + w, cy - h / 2);
            t.lineTo(x, cy);
            t.lineTo(x + w, cy + h / 2);
        }
        t.closeSubpath();
        return t;
    };
    const double c = size / 2.0;
    // A path fills by the odd-even rule by default, so the parts of a glyph may touch but must not
    // overlap, or the overlap would become a hole. An unknown key leaves the path empty and yields
    // a bare disc.
    QPainterPath glyph;
    if (key == "first") {
        glyph.addRect(QRectF(9, c - 6, 2.6, 12));
        glyph.addPath(tri(12, c, 10, 12, false));
    } else if (key == "prevX") {
        glyph.addPath(tri(6.5, c, 9, 12, false));
        glyph.addPath(tri(15.5, c, 9, 12, false));
    } else if (key == "prev") {
        glyph.addPath(tri(10.5, c, 10, 13, false));
    } else if (key == "auto") {
        glyph.addPath(tri(12, c, 11, 14, true));
    } else if (key == "next") {
        glyph.addPath(tri(11.5, c, 10, 13, true));
    } else if (key == "nextX") {
        glyph.addPath(tri(7.5, c, 9, 12, true));
        glyph.addPath(tri(16.5, c, 9, 12, true));
    } else if (key == "last") {
        glyph.addPath(tri(10, c, 10, 12, true));
        glyph.addRect(QRectF(20.4, c - 6, 2.6, 12));
    } else if (key == "stop") {
        glyph.addRect(QRectF(c - 5.5, c - 5.5, 11, 11));
    }
    // The shadow lies one pixel lower and has to come first, so that the white glyph covers all
    // but its lower edge.
    p.setBrush(QColor(0, 0, 0, 70));
    p.drawPath(glyph.translated(0, 1));
    p.setBrush(Qt::white);
    p.drawPath(glyph);
    return img;
}

// Reports a failure and returns instead of exiting, so main can go on with the remaining images.
bool save(const QImage& img, const QDir& dir, const QString& name) {
    const QString path = dir.filePath(name);
    if (!img.save(path, "PNG")) {
        std::fprintf(stderr, "jorvo_asset_gen: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: jorvo_asset_gen OUTPUT_DIR\n");
        return 2;
    }
    QDir dir(QString::fromLocal8Bit(argv[1]));
    // Creates the directory itself with any missing parents, and also succeeds when it already
    // exists.
    if (!dir.mkpath(".")) {
        std::fprintf(stderr, "jorvo_asset_gen: cannot create %s\n", argv[1]);
        return 1;
    }
    // Large enough that boards up to about 1500 px wide are drawn from unscaled wood.
    const int texture_size = 1536;
    bool ok = true;
    // The &= does not short-circuit: after a failed write the other files are still attempted, and
    // the exit status is 1.
    ok &= save(wood_texture(texture_size,
                            {QColor(222, 170, 92), QColor(150, 92, 38), QColor(236, 190, 112), 1}),
               dir, "board_texture.png");
    // A different seed gives the light board its own grain rather than a recoloured copy.
    ok &= save(wood_texture(texture_size, {QColor(246, 214, 146), QColor(203, 150, 82),
                                           QColor(252, 228, 172), 2}),
               dir, "board_texture_light.png");
    for (int i = 0; i < 4; ++i) {
        ok &= save(petal_image(i), dir, QString("sakura_%1.png").arg(i));
    }
    for (const char* key : {"first", "prevX", "prev", "auto", "next", "nextX", "last", "stop"}) {
        ok &= save(nav_icon(key), dir, QString("nav_%1.png").arg(key));
    }
    return ok ? 0 : 1;
}
