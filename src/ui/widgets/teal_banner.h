#pragma once
// A drawn banner with rounded corners: a horizontal gradient brightest in the middle, an
// optional border, decorative lines and diamonds, and one centred line of text with a shadow
// and an outline. Drawn at four times its size and reduced.

#include <QImage>
#include <QString>
#include <QWidget>
#include <optional>

#include "ui/widgets/glossy_render.h"

namespace jorvo {

struct TealBannerOptions {
    QString text = QString::fromUtf8("対局者 初段");
    int width = 460;
    int height = 48;
    std::optional<QString> font;   // a font file path or a family name; none: automatic
    std::optional<int> font_size;  // points; none: automatic
    bool bold = true;              // which automatic list is tried first
    Rgb text_colour{210, 255, 255};
    std::optional<Rgb> text_stroke{Rgb{0, 10, 15}};  // none: no outline
    Rgb edge_colour{10, 20, 30};
    Rgb centre_colour{50, 110, 130};
    double gradient_strength = 1.0;
    std::optional<double> corner_radius;  // none: automatic; 0: square
    std::optional<Rgb> border_colour{Rgb{90, 190, 190}};
    std::optional<double> border_width;  // none: automatic
    std::optional<Rgb> line_colour;
    std::optional<Rgb> diamond_colour;
};

// The banner's image at width × height.
QImage render_teal_banner(const TealBannerOptions& options);

class TealBanner : public QWidget {
    Q_OBJECT

  public:
    explicit TealBanner(QWidget* parent = nullptr, TealBannerOptions options = {});

    void update_text(const QString& text);
    void update_size(int width, int height);

    const TealBannerOptions& options() const { return options_; }
    const QImage& image() const { return image_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void redraw();

    TealBannerOptions options_;
    QImage image_;
};

}  // namespace jorvo
