/*
 * Draws glossy button images on an enlarged canvas and scales them down, using the colour, outline
 * and blur functions defined alongside. render_glossy_image picks the state's body colour, then
 * paints border, gradient, blurred gloss and highlight bar in that order, each over the one
 * before, so the order matters. gaussian_blur turns a deviation into three box widths and runs
 * box_pass along rows and then columns for each. No state is kept between calls, and the colour
 * arithmetic clamps its results to 0-255.
 */
#include "ui/widgets/glossy_render.h"

#include <QColor>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>

namespace jorvo {

namespace {

int clamp_channel(int value) {
    return std::clamp(value, 0, 255);
}

// Three box widths whose successive passes approximate a Gaussian of the given deviation.
std::array<int, 3> box_sizes_for_gauss(double sigma) {
    constexpr int n = 3;
    const double ideal = std::sqrt(12.0 * sigma * sigma / n + 1.0);
    int wl = static_cast<int>(std::floor(ideal));
    // Widths must be odd so that a window has a centre pixel. A sigma of 10 gives an ideal of
    // 20.02, cut to 20 and lowered to 19; m_ideal is then -120 / -80 = 1.5, rounded to 2, so the
    // widths are 19, 19 and 21.
    if (wl % 2 == 0) --wl;
    const int wu = wl + 2;
    const double m_ideal =
        (12.0 * sigma * sigma - n * wl * wl - 4.0 * n * wl - 3.0 * n) / (-4.0 * wl - 4.0);
    const int m = static_cast<int>(std::lround(m_ideal));
    std::array<int, 3> sizes{};
    for (int i = 0; i < n; ++i) sizes[i] = i < m ? wl : wu;
    return sizes;
}

// One box pass along rows (horizontal) or columns of a premultiplied ARGB image, with the
// edges extended. Whole-number sums divided with rounding to nearest: the same values as the
// rounded mean, since a mean of an odd number of whole values never ends in exactly one half.
void box_pass(QImage& image, int box, bool horizontal) {
    const int r = std::max(0, (box - 1) / 2);
    // With a width of 1 each pixel is its own mean, so the pass would change nothing.
    if (r == 0) return;
    const int w = image.width();
    const int h = image.height();
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    // bits() detaches shared pixel data, so the image a caller gave to gaussian_blur stays
    // unchanged even when the conversion there had nothing to convert.
    uchar* const bits = image.bits();
    const qsizetype row_bytes = image.bytesPerLine();
    const int window = 2 * r + 1;
    std::vector<QRgb> line(static_cast<std::size_t>(length));
    // The rounded mean of every sum a window of channel values can have, looked up per pixel.
    std::vector<int> rounded(static_cast<std::size_t>(255 * window + 1));
    for (int sum = 0; sum <= 255 * window; ++sum) {
        // Adding half the divisor first turns the cut of whole-number division into rounding: a
        // sum of 32 over a window of 21 gives 85 / 42 = 2 for a mean of 1.52.
        rounded[static_cast<std::size_t>(sum)] = clamp_channel((2 * sum + window) / (2 * window));
    }
    for (int l = 0; l < lines; ++l) {
        // Pixel i of line l, as a step through the image's memory.
        QRgb* const first = horizontal ? reinterpret_cast<QRgb*>(bits + l * row_bytes)
                                       : reinterpret_cast<QRgb*>(bits) + l;
        const qsizetype step = horizontal ? 1 : row_bytes / static_cast<qsizetype>(sizeof(QRgb));
        // The pass writes over its own source, so the old values are copied first; windows further
        // on still subtract pixels that have already been replaced.
        for (int i = 0; i < length; ++i) line[i] = first[i * step];
        auto at = [&](int i) { return line[std::clamp(i, 0, length - 1)]; };
        int sa = 0, sr = 0, sg = 0, sb = 0;
        // Sums for the window centred on pixel 0. Positions before the edge repeat that pixel,
        // which therefore counts r + 1 times.
        for (int i = -r; i <= r; ++i) {
            const QRgb p = at(i);
            sa += qAlpha(p);
            sr += qRed(p);
            sg += qGreen(p);
            sb += qBlue(p);
        }
        auto mean = [&rounded](int sum) { return rounded[static_cast<std::size_t>(sum)]; };
        for (int i = 0; i < length; ++i) {
            const int a = mean(sa);
            // A premultiplied pixel may not have a colour channel above its alpha, hence the cap.
            first[i * step] =
                qRgba(std::min(mean(sr), a), std::min(mean(sg), a), std::min(mean(sb), a), a);
            // Moves the window one pixel on: with r = 9 and i = 20, pixel 30 enters and pixel 11
            // leaves. The cost per pixel thus does not depend on the box width.
            const QRgb in = at(i + r + 1);
            const QRgb out = at(i - r);
            sa += qAlpha(in) - qAlpha(out);
            sr += qRed(in) - qRed(out);
            sg += qGreen(in) - qGreen(out);
            sb += qBlue(in) - qBlue(out);
        }
    }
}

}  // namespace

Rgb lighten(Rgb c, int amount) {
    return {clamp_channel(c.r + amount), clamp_channel(c.g + amount), clamp_channel(c.b + amount)};
}

Rgb darken(Rgb c, int amount) {
    return lighten(c, -amount);
}

Rgb desaturate(Rgb c) {
    // In whole hundredths, so that 0.3 R + 0.59 G + 0.11 B is cut without rounding error.
    const int grey = (30 * c.r + 59 * c.g + 11 * c.b) / 100;
    // The cast drops the fraction. Pure red (255, 0, 0) has grey 76 and becomes (147, 45, 45).
    auto mix = [grey](int v) { return clamp_channel(static_cast<int>(v + (grey - v) * 0.6)); };
    return {mix(c.r), mix(c.g), mix(c.b)};
}

QString rgb_hex(Rgb c) {
    return QColor(c.r, c.g, c.b).name(QColor::HexRgb);
}

QColor to_qcolor(Rgb c, int alpha) {
    return QColor(c.r, c.g, c.b, alpha);
}

double smoothstep(double t) {
    t = std::clamp(t, 0.0, 1.0);
    // The curve is flat at both ends, so a gradient driven by it starts and stops without a
    // visible edge.
    return t * t * (3.0 - 2.0 * t);
}

Rgb blend(Rgb from, Rgb to, double t) {
    // `t` is not limited here; a value outside 0-1 extrapolates until the channel clamp stops it.
    auto mix = [t](int a, int b) { return clamp_channel(static_cast<int>(a + (b - a) * t)); };
    return {mix(from.r, to.r), mix(from.g, to.g), mix(from.b, to.b)};
}

std::vector<QPointF> rounded_box_points(double x1, double y1, double x2, double y2, double r) {
    // The order runs once round the box from the top left, as smooth_polygon_path joins neighbours
    // in the list. With r = 10 the bend at a corner starts 5 units before it, at the midpoint of
    // the short edge.
    return {{x1 + r, y1}, {x2 - r, y1}, {x2, y1}, {x2, y1 + r}, {x2, y2 - r}, {x2, y2},
            {x2 - r, y2}, {x1 + r, y2}, {x1, y2}, {x1, y2 - r}, {x1, y1 + r}, {x1, y1}};
}

QPainterPath smooth_polygon_path(const std::vector<QPointF>& points) {
    QPainterPath path;
    const std::size_t n = points.size();
    // Fewer than three points enclose no area; the caller gets an empty path.
    if (n < 3) return path;
    auto mid = [](QPointF a, QPointF b) { return (a + b) / 2.0; };
    // Starts where the last curve will end, at the midpoint between the last and first points, so
    // the outline closes without an extra segment.
    path.moveTo(mid(points[n - 1], points[0]));
    for (std::size_t i = 0; i < n; ++i) {
        const QPointF& control = points[i];
        const QPointF& next = points[(i + 1) % n];
        path.quadTo(control, mid(control, next));
    }
    path.closeSubpath();
    return path;
}

QPainterPath rounded_rect_path(const QRectF& rect, double radius) {
    QPainterPath path;
    // A radius beyond half the shorter side is cut to it, so callers may pass a generous one and
    // get fully round ends.
    const double r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2.0);
    if (r <= 0) {
        path.addRect(rect);
    } else {
        path.addRoundedRect(rect, r, r);
    }
    return path;
}

QImage gaussian_blur(const QImage& image, double radius) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (radius <= 0 || out.isNull()) return out;
    for (int box : box_sizes_for_gauss(radius)) {
        box_pass(out, box, true);
        box_pass(out, box, false);
    }
    return out;
}

QImage reduce_image(const QImage& image, int width, int height) {
    // A side of zero would give a null image, so each is at least one pixel.
    return image.scaled(std::max(1, width), std::max(1, height), Qt::IgnoreAspectRatio,
                        Qt::SmoothTransformation);
}

Rgb glossy_state_colour(Rgb base, GlossyState state) {
    switch (state) {
        case GlossyState::Hover:
        case GlossyState::FocusedHover:
            return lighten(base, 20);
        case GlossyState::Pressed:
            return darken(base, 20);
        case GlossyState::Disabled:
            // The order counts: the default base (60, 160, 60) is first greyed to (95, 135, 95)
            // and then lifted to (125, 165, 125).
            return lighten(desaturate(base), 30);
        case GlossyState::Normal:
        case GlossyState::Focused:
            break;
    }
    return base;
}

QImage render_glossy_image(int width, int height, const GlossyLook& look, GlossyState state) {
    // Canvas pixels per final pixel; every length below that is meant in final pixels is
    // multiplied by it.
    constexpr int s = 5;
    const int W = std::max(1, width) * s;
    const int H = std::max(1, height) * s;
    QImage image(W, H, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);

    const bool pressed = state == GlossyState::Pressed;
    const bool focused = state == GlossyState::Focused || state == GlossyState::FocusedHover;
    const Rgb colour = glossy_state_colour(look.base, state);
    // Only the pill has an upper limit on depth, which is why the alpha values further down are
    // capped at 255.
    const double depth = look.pill ? std::clamp(look.depth, 0.0, 2.0) : std::max(0.0, look.depth);
    const double gradient = std::clamp(look.gradient, 0.0, 2.0);
    const double gloss = std::clamp(look.gloss, 0.0, 2.0);

    double radius = 8.0 * s;
    if (look.pill) radius = look.corner_radius ? *look.corner_radius * s : H / 2;
    const double m = 2.0 * s;
    // A pressed body moves down by one final pixel, within the margin of two, and keeps its size.
    const double shift = pressed ? s : 0;
    const QRectF body(QPointF(m, m + shift), QPointF(W - m, H - m + shift));

    const Rgb border = focused ? look.focus_border : darken(colour, 60);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The whole body is filled with the border colour; the gradient later covers all but a ring of
    // width `inset`.
    p.fillPath(rounded_rect_path(body, radius), to_qcolor(border));

    const double inset = focused ? look.focus_border_width * s : s;
    const QRectF inner = body.adjusted(inset, inset, -inset, -inset);
    const double inner_radius = std::max(1.0, radius - inset);
    // A wide border can use up the body: a focused button 10 high has a body of 30 canvas pixels
    // and insets of 15 on both sides, so only the border is drawn.
    if (inner.width() <= 0 || inner.height() <= 0) {
        p.end();
        return reduce_image(image, width, height);
    }

    Rgb top;
    Rgb bottom;
    if (look.pill) {
        if (pressed) {
            // The floor keeps a flat pill visibly pressed: at depth 0 the top is still darkened by
            // 7 and the bottom by 3.
            const double d = std::max(depth, 0.3);
            top = darken(colour, static_cast<int>(25 * d));
            bottom = darken(colour, static_cast<int>(10 * d));
        } else {
            top = lighten(colour, static_cast<int>(50 * depth * gradient));
            bottom = darken(colour, static_cast<int>(30 * depth * gradient));
        }
    } else if (pressed) {
        top = darken(colour, static_cast<int>(25 * depth));
        bottom = darken(colour, static_cast<int>(10 * depth));
    } else {
        top = lighten(colour, static_cast<int>(50 * depth));
        // On a plain focused button the gradient runs into a lighter tone of the focus border.
        bottom = focused ? lighten(border, 30) : darken(colour, static_cast<int>(30 * depth));
    }

    p.save();
    p.setClipPath(rounded_rect_path(inner, inner_radius));
    const int first_row = static_cast<int>(std::floor(inner.top()));
    // Counts partly covered rows too, so no gap is left at the bottom; the clip trims the excess.
    const int rows = std::max(1, static_cast<int>(std::ceil(inner.bottom())) - first_row);
    for (int k = 0; k < rows; ++k) {
        const double t = static_cast<double>(k) / std::max(1, rows - 1);
        p.fillRect(QRectF(inner.left(), first_row + k, inner.width(), 1.0),
                   to_qcolor(blend(top, bottom, smoothstep(t))));
    }
    // Ends the clip, so the gloss and the bar are not cut to the inner outline.
    p.restore();

    const bool want_gloss = !pressed && depth > 0 && (!look.pill || gloss > 0);
    if (want_gloss) {
        const int alpha = std::min(255, static_cast<int>(35 * (look.pill ? gloss : depth)));
        const QRectF ellipse(inner.left() + 4 * s, inner.top(), inner.width() - 8 * s,
                             inner.height() / 3.0);
        if (alpha > 0 && ellipse.width() > 0 && ellipse.height() > 0) {
            const double blur = 2.0 * s;
            // The margin of 40 pixels exceeds the 28 that boxes of 19, 19 and 21 can spread (9 + 9
            // + 10), so the blur fades out inside the layer unless the canvas edge cuts it.
            const QRect region = ellipse.toAlignedRect().adjusted(
                                     -4 * static_cast<int>(blur), -4 * static_cast<int>(blur),
                                     4 * static_cast<int>(blur), 4 * static_cast<int>(blur)) &
                                 image.rect();
            QImage layer(region.size(), QImage::Format_ARGB32_Premultiplied);
            layer.fill(Qt::transparent);
            {
                QPainter lp(&layer);
                lp.setRenderHint(QPainter::Antialiasing);
                lp.setPen(Qt::NoPen);
                lp.setBrush(QColor(255, 255, 255, alpha));
                // The layer has its own origin, so the ellipse is moved from canvas to layer
                // coordinates.
                lp.drawEllipse(ellipse.translated(-region.topLeft()));
            }
            p.drawImage(region.topLeft(), gaussian_blur(layer, blur));
        }
    }

    if (depth > 0) {
        const int alpha = std::min(255, static_cast<int>((pressed ? 20 : 50) * depth));
        const QRectF bar(inner.left() + s, inner.top(), inner.width() - 2 * s, s);
        if (alpha > 0 && bar.width() > 0) {
            p.fillPath(rounded_rect_path(bar, std::max(1.0, inner_radius / 2)),
                       QColor(255, 255, 255, alpha));
        }
    }
    // Painting has to be finished before the image is read for scaling.
    p.end();
    return reduce_image(image, width, height);
}

}  // namespace jorvo
