/*
 * Computes a shaded disc on a grid four times finer than the result, sums each 4 × 4 block into
 * one pixel and divides by 16, which smooths the rim. The rim is blended into `bg_rgb`, so the
 * stone matches only a board of about that colour. Alpha is decided separately per final pixel and
 * is either 0 or 255. The image function only repacks these pixels for Qt.
 */
#include "ui/board/stone_synthesis.h"

#include <algorithm>
#include <cmath>

namespace jorvo {

namespace {

// Keeps each sample within 0 to 255, so sixteen of them divided by 16 still fit a byte.
int clamp_byte(int v) {
    return std::clamp(v, 0, 255);
}

}  // namespace

StonePixels synthesize_stone(int radius, bool is_black, const std::array<int, 3>& bg_rgb) {
    // A radius of zero or less is drawn as 1, giving a 2 × 2 image rather than an empty one.
    const int r = std::max(1, radius);
    const int ss = 4;
    const int hs = 2 * r * ss;
    const int fs = 2 * r;
    const double c = hs / 2.0;
    const double big_r = static_cast<double>(ss * r);
    // Both light points lie up and to the left of the centre: (lx, ly) is where the body shading
    // is brightest, (hx, hy) the middle of the glossy spot, whose spread is `sigma`.
    const double lx = c - 0.28 * big_r;
    const double ly = c - 0.32 * big_r;
    const double hx = c - 0.40 * big_r;
    const double hy = c - 0.45 * big_r;
    const double sigma = (is_black ? 0.28 : 0.32) * big_r;
    const double two_sigma_sq = 2.0 * sigma * sigma;

    // Sums of each final pixel's 4 × 4 block, accumulated row by row of the supersampled image.
    std::vector<std::array<int, 3>> sums(static_cast<std::size_t>(fs) * fs, {0, 0, 0});
    for (int y = 0; y < hs; ++y) {
        auto* row = &sums[static_cast<std::size_t>(y / ss) * fs];
        for (int x = 0; x < hs; ++x) {
            const double d = std::hypot(x - c, y - c);
            std::array<int, 3> px{};
            // The rim is a band 3 samples wide around the radius. For r = 10, big_r is 40: at d =
            // 38.5 the stone covers fully, at 40 alpha is 0.5, and beyond 41.5 only background
            // remains.
            if (d > big_r + 1.5) {
                px = bg_rgb;
            } else {
                const double alpha =
                    d > big_r - 1.5 ? std::clamp((big_r + 1.5 - d) / 3.0, 0.0, 1.0) : 1.0;
                const double t = std::min(1.0, std::hypot(x - lx, y - ly) / (1.4 * big_r));
                const double hdx = x - hx;
                const double hdy = y - hy;
                const double spec = std::exp(-(hdx * hdx + hdy * hdy) / two_sigma_sq);
                std::array<int, 3> stone{};
                if (is_black) {
                    // Smoothstep makes the fall from 45 to 5 gentle at both ends; the glossy spot
                    // adds up to 140 on top.
                    const double t2 = t * t * (3 - 2 * t);
                    const int grey = static_cast<int>(std::min(255.0, 45 - 40 * t2 + 140 * spec));
                    stone = {grey, grey, grey};
                } else {
                    const double t2 = t * t;
                    // Darkening starts halfway out and grows with the square: nothing at d = 0.5
                    // big_r, 6.25 at 0.75 and 25 at the radius. Blue starts higher and falls less
                    // than red and green, so the shadow turns slightly cool.
                    const double e = std::max(0.0, d / big_r - 0.5) * 2;
                    const double dark = 25 * e * e;
                    stone = {
                        static_cast<int>(std::min(255.0, 250 - 95 * t2 + 30 * spec - dark)),
                        static_cast<int>(std::min(255.0, 250 - 97 * t2 + 30 * spec - dark)),
                        static_cast<int>(std::min(255.0, 252 - 90 * t2 + 25 * spec - dark)),
                    };
                }
                for (int k = 0; k < 3; ++k) {
                    px[k] =
                        clamp_byte(static_cast<int>(stone[k] * alpha + bg_rgb[k] * (1.0 - alpha)));
                }
            }
            auto& acc = row[x / ss];
            acc[0] += px[0];
            acc[1] += px[1];
            acc[2] += px[2];
        }
    }

    StonePixels out;
    out.size = fs;
    out.rgba.resize(sums.size());
    // Distances are measured from pixel centres, with half a pixel of slack to keep the blended
    // rim. For r = 10 the limit is 110.25: the corner gives 180.5 and is clear, the middle of the
    // left edge gives 90.5 and stays opaque.
    const double limit = (r + 0.5) * (r + 0.5);
    for (int fy = 0; fy < fs; ++fy) {
        for (int fx = 0; fx < fs; ++fx) {
            const auto& acc = sums[static_cast<std::size_t>(fy) * fs + fx];
            const double dx = fx - r + 0.5;
            const double dy = fy - r + 0.5;
            // Outside the disc the pixel is clear, so the stone shows whatever lies beneath.
            const std::uint8_t a = dx * dx + dy * dy > limit ? 0 : 255;
            // The 16 is ss * ss, the samples per block, and has to change with `ss`.
            out.rgba[static_cast<std::size_t>(fy) * fs + fx] = {
                static_cast<std::uint8_t>(acc[0] / 16), static_cast<std::uint8_t>(acc[1] / 16),
                static_cast<std::uint8_t>(acc[2] / 16), a};
        }
    }
    return out;
}

QImage _make_stone_photoimage(int radius, bool is_black, const std::array<int, 3>& bg_rgb) {
    const StonePixels px = synthesize_stone(radius, is_black, bg_rgb);
    // ARGB32 holds straight alpha, as the pixels do, so the colours go in unmultiplied.
    QImage img(px.size, px.size, QImage::Format_ARGB32);
    for (int y = 0; y < px.size; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < px.size; ++x) {
            const auto& p = px.at(x, y);
            line[x] = qRgba(p[0], p[1], p[2], p[3]);
        }
    }
    return img;
}

}  // namespace jorvo
