/*
 * Renders a text banner into an image at kScale times its size, reduces it, and shows the result
 * in a widget. The renderer paints in layers, back to front: gradient, border, inner line,
 * diamonds, text shadow, text outline, text, and last a mask that cuts the corners out of
 * everything before it. The widget renders only when its options change, through redraw(), and
 * painting merely copies the stored image. Lengths given in the options are in final pixels and
 * are multiplied by the scale before drawing.
 */
#include "ui/widgets/teal_banner.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <vector>

namespace jorvo {

namespace {

constexpr int kScale = 4;

struct FontChoice {
    QString family;
    bool bold = true;
};

// Registers the file with the application's font database, since a QFont is chosen by family name
// and not by path. Gives nothing when the path is no file, when Qt cannot load it (a negative id)
// or when it holds no family.
std::optional<QString> family_of_file(const QString& path) {
    if (!QFileInfo(path).isFile()) return std::nullopt;
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0) return std::nullopt;
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) return std::nullopt;
    return families.front();
}

// The automatic lists of families, with the weight each stands for.
std::optional<FontChoice> automatic_font(bool bold_first) {
    static const char* const kBold[] = {"Noto Sans CJK JP", "IPAPGothic", "Yu Gothic", "Meiryo",
                                        "Hiragino Kaku Gothic ProN"};
    static const char* const kNormal[] = {"Noto Sans CJK JP", "IPAGothic", "Yu Gothic", "Meiryo",
                                          "Hiragino Kaku Gothic ProN"};
    auto first_installed = [](const auto& list, bool bold) -> std::optional<FontChoice> {
        for (const char* family : list) {
            const QString name = QString::fromUtf8(family);
            if (QFontDatabase::hasFamily(name)) return FontChoice{name, bold};
        }
        return std::nullopt;
    };
    // A normal weight falls back to the bold list when none of its families is installed; a bold
    // one has no second list.
    if (!bold_first) {
        if (auto choice = first_installed(kNormal, false)) return choice;
    }
    return first_installed(kBold, true);
}

// Tries the option as a font file, then as an installed family name, then the automatic lists. An
// absolute path that fails to load is not looked up as a family. With no match the application's
// default family is kept.
QFont banner_font(const TealBannerOptions& o, int pixel_size) {
    std::optional<FontChoice> choice;
    if (o.font && !o.font->isEmpty()) {
        if (auto family = family_of_file(*o.font)) {
            choice = FontChoice{*family, o.bold};
        } else if (!QFileInfo(*o.font).isAbsolute() && QFontDatabase::hasFamily(*o.font)) {
            choice = FontChoice{*o.font, o.bold};
        }
    }
    if (!choice) choice = automatic_font(o.bold);
    QFont font;
    if (choice) {
        font.setFamily(choice->family);
        font.setBold(choice->bold);
    }
    // Qt accepts only pixel sizes above zero.
    font.setPixelSize(std::max(1, pixel_size));
    return font;
}

void paint_background(QImage& image, const TealBannerOptions& o) {
    const int W = image.width();
    const int H = image.height();
    const double g = std::max(0.0, o.gradient_strength);
    // The horizontal part is the same for each row, so it is computed once per column. The value
    // passed to smoothstep is 0 at both ends and 1 in the middle.
    std::vector<double> column(static_cast<std::size_t>(W));
    for (int x = 0; x < W; ++x) {
        const double u = static_cast<double>(x) / std::max(1, W - 1);
        const double h = smoothstep(1.0 - std::abs(u - 0.5) * 2.0);
        column[x] = std::clamp(h * g, 0.0, 1.0);
    }
    for (int y = 0; y < H; ++y) {
        // A slight lift from above: 0.12 * g on the top row, falling to 0 on the bottom row. The
        // max() avoids dividing by zero in an image one pixel high.
        const double v = (1.0 - static_cast<double>(y) / std::max(1, H - 1)) * 0.12 * g;
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < W; ++x) {
            const double t = std::clamp(column[x] + v, 0.0, 1.0);
            auto channel = [t](int edge, int centre) {
                // Blends from edge to centre by t: with edge 10, centre 50 and t 0.5 the channel
                // becomes 30.
                return std::clamp(static_cast<int>(edge + (centre - edge) * t), 0, 255);
            };
            // qRgb gives full alpha, so the values are already valid for the premultiplied format.
            line[x] = qRgb(channel(o.edge_colour.r, o.centre_colour.r),
                           channel(o.edge_colour.g, o.centre_colour.g),
                           channel(o.edge_colour.b, o.centre_colour.b));
        }
    }
}

}  // namespace

QImage render_teal_banner(const TealBannerOptions& o) {
    const int s = kScale;
    const int W = std::max(1, o.width) * s;
    const int H = std::max(1, o.height) * s;
    QImage image(W, H, QImage::Format_ARGB32_Premultiplied);
    paint_background(image, o);

    // The automatic radius is a sixth of the height: a banner 48 high has H = 192, so 32 here and
    // 8 after the reduction.
    const double radius = o.corner_radius ? *o.corner_radius * s : std::max(4, H / 6);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    if (o.border_colour) {
        const double bw = o.border_width ? *o.border_width * s : 4.0;
        QPen pen(to_qcolor(*o.border_colour, 200), bw);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the box moves in by half the pen width to keep the
        // stroke inside the image. The radius shrinks by the same amount, which keeps the stroke's
        // outer edge on the banner's own corner.
        const QRectF box = QRectF(image.rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2);
        p.drawPath(rounded_rect_path(box, std::max(0.0, radius - bw / 2)));
    }
    if (o.line_colour) {
        const int iy = std::max(3 * s, H / 8);
        const int ix = std::max(4 * s, W / 20);
        p.setPen(QPen(to_qcolor(*o.line_colour, 130), 4.0));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(ix, iy, W - 2 * ix, H - 2 * iy));
    }
    if (o.diamond_colour) {
        const double d = std::max(2 * s, H / 12);
        const double cy = H / 2.0;
        const double inset = std::max(6 * s, W / 18);
        p.setPen(Qt::NoPen);
        p.setBrush(to_qcolor(*o.diamond_colour, 200));
        // The same diamond is drawn at equal distances from the left and right edges.
        for (double cx : {inset, W - inset}) {
            const QPointF pts[] = {{cx, cy - d}, {cx + d, cy}, {cx, cy + d}, {cx - d, cy}};
            p.drawPolygon(pts, 4);
        }
    }

    // The automatic text size is 0.4 of the height: 48 * 4 * 0.4 = 76.8, cut to 76.
    const int pixel_size =
        o.font_size ? *o.font_size * s : std::max(14, static_cast<int>(o.height * s * 0.4));
    const QFont font = banner_font(o, pixel_size);
    QPainterPath text_path;
    text_path.addText(0, 0, font, o.text);
    const QRectF bounds = text_path.boundingRect();
    // Centres the bounding box of the glyph outlines, not the font's line box, so the visible text
    // sits in the middle whatever the font's ascent and descent.
    const QPointF origin(W / 2.0 - bounds.center().x(), H / 2.0 - bounds.center().y());
    auto draw_text = [&](QPointF offset, const QColor& colour) {
        p.fillPath(text_path.translated(origin + offset), colour);
    };
    if (!o.text.isEmpty()) {
        draw_text(QPointF(s, s), QColor(0, 0, 0, 80));
        if (o.text_stroke) {
            const QColor stroke = to_qcolor(*o.text_stroke, 200);
            // The outline is the text repeated at the whole offsets within a circle of radius s,
            // without the centre: 48 copies for s = 4. They overlap, so the translucent colour
            // builds up.
            for (int dx = -s; dx <= s; ++dx) {
                for (int dy = -s; dy <= s; ++dy) {
                    if ((dx == 0 && dy == 0) || dx * dx + dy * dy > s * s) continue;
                    draw_text(QPointF(dx, dy), stroke);
                }
            }
        }
        draw_text(QPointF(0, 0), to_qcolor(o.text_colour));
    }

    if (radius > 0) {
        QImage mask(W, H, QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        {
            QPainter mp(&mask);
            mp.setRenderHint(QPainter::Antialiasing);
            mp.fillPath(rounded_rect_path(QRectF(0, 0, W, H), radius), Qt::white);
        }
        // DestinationIn keeps what is already drawn in proportion to the mask's alpha. It has to
        // come after the other layers, or later ones would paint into the corners again.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, mask);
    }
    // The painter must let go of the image before it is read for the reduction.
    p.end();
    return reduce_image(image, o.width, o.height);
}

TealBanner::TealBanner(QWidget* parent, TealBannerOptions options)
    : QWidget(parent), options_(std::move(options)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    redraw();
}

void TealBanner::update_text(const QString& text) {
    options_.text = text;
    redraw();
}

void TealBanner::update_size(int width, int height) {
    options_.width = std::max(1, width);
    options_.height = std::max(1, height);
    redraw();
}

void TealBanner::redraw() {
    // The widget is one pixel larger than the image each way: a 460 × 48 banner sits in a 461 × 49
    // widget, whose last column and row stay transparent.
    setFixedSize(std::max(1, options_.width) + 1, std::max(1, options_.height) + 1);
    image_ = render_teal_banner(options_);
    update();
}

void TealBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, image_);
}

}  // namespace jorvo
