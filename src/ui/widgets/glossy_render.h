#pragma once
// Image work shared by the drawn buttons and the banner: colour arithmetic, the rounded outline
// of the form widgets, blur and the high-quality reduction of images drawn at several times
// their size.

#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <optional>
#include <vector>

namespace jorvo {

// A colour as red, green and blue, 0 to 255.
struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Adds (or subtracts) the amount on each channel, clamped to 0-255.
Rgb lighten(Rgb colour, int amount);
Rgb darken(Rgb colour, int amount);
// Blends 60 % toward the grey value 0.3 R + 0.59 G + 0.11 B (a whole number).
Rgb desaturate(Rgb colour);
// "#rrggbb".
QString rgb_hex(Rgb colour);
QColor to_qcolor(Rgb colour, int alpha = 255);

// smoothstep(t) = t² (3 − 2t) for t clamped to 0-1.
double smoothstep(double t);

// The linear blend of two colours at `t`, each channel cut to a whole number.
Rgb blend(Rgb from, Rgb to, double t);

// The twelve points of the form widgets' rounded box from (x1, y1) to (x2, y2), corner radius r:
// each corner point sits between its two neighbours so that a smoothed outline bends round it.
std::vector<QPointF> rounded_box_points(double x1, double y1, double x2, double y2, double r);

// A closed outline smoothed through the points as a quadratic spline: each point is the control
// point of the curve between the midpoints of its two edges (straight runs stay straight).
QPainterPath smooth_polygon_path(const std::vector<QPointF>& points);

// A rounded rectangle whose corners are quarter circles of the given radius (0: square).
QPainterPath rounded_rect_path(const QRectF& rect, double radius);

// Blurs an image (premultiplied or not) with a Gaussian of about `radius` pixels standard
// deviation, approximated by three box passes in each direction.
QImage gaussian_blur(const QImage& image, double radius);

// Reduces an image drawn at a multiple of its size to width × height with an area-averaging
// filter, which keeps the edges smooth.
QImage reduce_image(const QImage& image, int width, int height);

// The visual states of the glossy buttons; each has one image.
enum class GlossyState { Normal, Hover, Pressed, Focused, FocusedHover, Disabled };

// What one glossy image is drawn from.
struct GlossyLook {
    bool pill = false;      // the pill button's formulas instead of the plain button's
    Rgb base{60, 160, 60};  // the body colour
    double depth = 1.0;     // strength of gradient, gloss and highlight
    double gradient = 1.0;  // pill only
    double gloss = 1.0;     // pill only
    std::optional<double> corner_radius;  // pill only; none: half the height
    Rgb focus_border{80, 140, 220};
    int focus_border_width = 3;
};

// The body colour of a state: hover lighter by 20, pressed darker by 20, disabled desaturated
// and lightened by 30, the others the base.
Rgb glossy_state_colour(Rgb base, GlossyState state);

// The state's image at width × height: drawn at five times the size and reduced.
QImage render_glossy_image(int width, int height, const GlossyLook& look, GlossyState state);

}  // namespace jorvo
