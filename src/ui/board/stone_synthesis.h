#pragma once
// The stone images: shaded slate and shell discs drawn at four times the size and averaged
// down, their anti-aliased rim mixed with the board colour and the corners transparent.

#include <QImage>
#include <array>
#include <cstdint>
#include <vector>

namespace jorvo {

// Straight (not premultiplied) RGBA, row by row, 2r × 2r pixels.
struct StonePixels {
    int size = 0;
    std::vector<std::array<std::uint8_t, 4>> rgba;
    const std::array<std::uint8_t, 4>& at(int x, int y) const { return rgba[y * size + x]; }
};

StonePixels synthesize_stone(int radius, bool is_black, const std::array<int, 3>& bg_rgb);

// The same as an image (ARGB32, straight alpha).
QImage _make_stone_photoimage(int radius, bool is_black, const std::array<int, 3>& bg_rgb);

}  // namespace jorvo
