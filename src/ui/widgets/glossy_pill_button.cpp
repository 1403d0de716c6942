/*
 * Builds the pill variant of the glossy button on the shared base class, which handles events and
 * caching. Body settings live in look_ and drop the cached images when changed; label settings
 * live in options_ and only ask for a repaint, since the text is drawn over the image each time.
 * The base colour is needed by both. The font family is resolved when the name is set, not while
 * painting.
 */
#include "ui/widgets/glossy_pill_button.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QPainter>
#include <utility>

namespace jorvo {

namespace {

bool family_installed(const QString& family) {
    return QFontDatabase::hasFamily(family);
}

}  // namespace

// The first matching fragment decides, without a check that the family is installed:
// "fonts/Meiryob.ttc" is reduced to "meiryob.ttc", contains "meiryo" and gives "Meiryo". Only the
// automatic list below asks the font database, in order of preference.
QString pill_font_family(const std::optional<QString>& font_name) {
    static const std::pair<const char*, const char*> kByFileName[] = {
        {"meiryo", "Meiryo"},
        {"msgothic", "MS Gothic"},
        {"yugoth", "Yu Gothic UI"},
        {"msyh", "Microsoft YaHei"},
        {"malgun", "Malgun Gothic"},
        {"segoeui", "Segoe UI"},
        {"notosanscjk", "Noto Sans CJK JP"},
        {"dejavu", "DejaVu Sans"},
    };
    if (font_name && !font_name->isEmpty()) {
        const QString file = QFileInfo(*font_name).fileName().toLower();
        for (const auto& [fragment, family] : kByFileName) {
            if (file.contains(QLatin1String(fragment))) return QString::fromUtf8(family);
        }
    }
    static const char* const kAutomatic[] = {
        "Meiryo",        "Yu Gothic UI",     "MS Gothic",     "MS PGothic",  "Microsoft YaHei",
        "Malgun Gothic", "Noto Sans CJK JP", "Noto Sans CJK", "DejaVu Sans", "Helvetica",
        "Arial"};
    for (const char* family : kAutomatic) {
        if (family_installed(QString::fromUtf8(family))) return QString::fromUtf8(family);
    }
    return {};
}

GlossyPillButton::GlossyPillButton(QWidget* parent, Options options)
    : GlossyButtonBase(parent, options.text, options.width, options.height,
                       std::move(options.command)),
      options_(std::move(options)) {
    look_.pill = true;
    look_.base = options_.base;
    look_.gradient = options_.gradient;
    look_.gloss = options_.gloss;
    look_.depth = options_.depth;
    look_.corner_radius = options_.corner_radius;
    look_.focus_border = options_.focus_border.value_or(Rgb{80, 140, 220});
    look_.focus_border_width = options_.focus_border_width;
    family_ = pill_font_family(options_.font_name);
}

void GlossyPillButton::set_base_colour(Rgb colour) {
    // look_ colours the body, while options_ supplies the label's shadow and default outline, so
    // both copies must change together.
    options_.base = colour;
    look_.base = colour;
    rebuild_images();
}

// From here on only look_ holds the current value; options_ keeps the one given at construction.
// The same goes for gloss, depth, corner radius and focus border.
void GlossyPillButton::set_gradient(double gradient) {
    look_.gradient = gradient;
    rebuild_images();
}

void GlossyPillButton::set_gloss(double gloss) {
    look_.gloss = gloss;
    rebuild_images();
}

void GlossyPillButton::set_depth(double depth) {
    look_.depth = depth;
    rebuild_images();
}

// Passing no radius brings back the fully rounded ends.
void GlossyPillButton::set_corner_radius(std::optional<double> radius) {
    look_.corner_radius = radius;
    rebuild_images();
}

void GlossyPillButton::set_focus_border(std::optional<Rgb> colour, int width) {
    look_.focus_border = colour.value_or(Rgb{80, 140, 220});
    look_.focus_border_width = width;
    rebuild_images();
}

// The family must be looked up again here, because painting reads only family_.
void GlossyPillButton::set_font_name(std::optional<QString> name) {
    options_.font_name = std::move(name);
    family_ = pill_font_family(options_.font_name);
    update();
}

void GlossyPillButton::set_text_colour(Rgb colour) {
    options_.text_colour = colour;
    update();
}

void GlossyPillButton::set_text_size(int size) {
    options_.text_size = size;
    update();
}

void GlossyPillButton::set_text_stroke(bool on) {
    options_.text_stroke = on;
    update();
}

void GlossyPillButton::set_stroke_width(int width) {
    options_.stroke_width = width;
    update();
}

void GlossyPillButton::set_stroke_colour(std::optional<Rgb> colour) {
    options_.stroke_colour = colour;
    update();
}

void GlossyPillButton::set_size(int width, int height) {
    set_button_size(width, height);
}

QImage GlossyPillButton::render_state(GlossyState state) const {
    return render_glossy_image(width(), height(), look_, state);
}

double GlossyPillButton::body_corner_radius() const {
    // Without a set radius, a height of 36 gives (36 - 4) / 2 = 16, and the focus ring is drawn
    // with 17.
    return look_.corner_radius ? *look_.corner_radius : (height() - 4) / 2.0;
}

void GlossyPillButton::paint_label(QPainter& painter, GlossyState image) const {
    const bool disabled = image == GlossyState::Disabled;
    QFont font = family_.isEmpty() ? painter.font() : QFont(family_);
    // Qt accepts only point sizes above 0, so smaller values become 1.
    font.setPointSize(std::max(1, options_.text_size));
    font.setBold(true);
    painter.setFont(font);
    // The label moves down by one pixel while pressed, together with its shadow and outline.
    const QRect box = rect().translated(0, image == GlossyState::Pressed ? 1 : 0);
    auto draw_at = [&](int dx, int dy, const QColor& colour) {
        painter.setPen(colour);
        painter.drawText(box.translated(dx, dy), Qt::AlignCenter, text());
    };
    // The order matters, as each layer covers the one before: shadow, then outline, then the label
    // itself.
    draw_at(1, 1, disabled ? QColor("#aaaaaa") : QColor(rgb_hex(darken(options_.base, 50))));
    const int w = options_.stroke_width;
    if (!disabled && options_.text_stroke && w > 0) {
        const QColor stroke = to_qcolor(options_.stroke_colour.value_or(darken(options_.base, 80)));
        for (int dx = -w; dx <= w; ++dx) {
            for (int dy = -w; dy <= w; ++dy) {
                // Keeps the offsets within a circle of radius w, which rounds the outline's
                // corners. For w = 2, (1, 1) gives 2 and is drawn, (2, 1) gives 5 and is skipped;
                // 12 copies remain. The number of text draws grows with the square of the width.
                if ((dx == 0 && dy == 0) || dx * dx + dy * dy > w * w) continue;
                draw_at(dx, dy, stroke);
            }
        }
    }
    // A disabled label gets fixed greys and no outline, whatever colours are set.
    draw_at(0, 0, disabled ? QColor("#999999") : to_qcolor(options_.text_colour));
}

}  // namespace jorvo
