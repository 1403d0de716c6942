#pragma once
// The pill-shaped glossy button: the same look and behaviour as GlossyButton with fully rounded
// ends, tunable gradient, gloss and depth, and an outlined label.

#include <QColor>
#include <QString>
#include <optional>

#include "ui/widgets/glossy_button.h"

namespace jorvo {

struct GlossyPillButtonOptions {
    QString text;
    Rgb base{85, 165, 45};
    double gradient = 1.0;  // gradient, gloss and depth are clamped to 0-2 when drawing
    double gloss = 1.0;
    double depth = 1.0;
    std::optional<double> corner_radius;  // none: half the height
    std::optional<QString> font_name;     // a font file name or family; none: automatic
    Rgb text_colour{255, 255, 255};
    int text_size = 14;
    bool text_stroke = true;
    int stroke_width = 2;
    std::optional<Rgb> stroke_colour;  // none: the base darkened by 80
    int width = 120;
    int height = 36;
    std::function<void()> command;
    std::optional<Rgb> focus_border;  // none: (80, 140, 220)
    int focus_border_width = 3;
};

class GlossyPillButton : public GlossyButtonBase {
    Q_OBJECT

  public:
    using Options = GlossyPillButtonOptions;

    explicit GlossyPillButton(QWidget* parent = nullptr, Options options = {});

    // These change the images, which are rendered again.
    void set_base_colour(Rgb colour);
    void set_gradient(double gradient);
    void set_gloss(double gloss);
    void set_depth(double depth);
    void set_corner_radius(std::optional<double> radius);
    void set_focus_border(std::optional<Rgb> colour, int width);
    // These only redraw the label.
    void set_font_name(std::optional<QString> name);
    void set_text_colour(Rgb colour);
    void set_text_size(int size);
    void set_text_stroke(bool on);
    void set_stroke_width(int width);
    void set_stroke_colour(std::optional<Rgb> colour);
    void set_size(int width, int height);

    const GlossyLook& look() const { return look_; }
    const QString& font_family() const { return family_; }

  protected:
    QImage render_state(GlossyState state) const override;
    void paint_label(QPainter& painter, GlossyState image) const override;
    double body_corner_radius() const override;

  private:
    GlossyLook look_;
    Options options_;
    QString family_;
};

// The family for a font name, matched by fragments of its lower-cased file name ("meiryo",
// "yugoth", "notosanscjk", ...); without a name or a match, the first installed of the usual
// Japanese-capable families; failing all, empty (the toolkit's default font).
QString pill_font_family(const std::optional<QString>& font_name);

}  // namespace jorvo
