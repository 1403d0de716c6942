/*
 * Checks the pictures the board is painted with: synthesized stones, pixel by pixel, and the wood
 * texture cut from a source image or replaced by a plain colour. The texture tests mostly use
 * gradient(), where a pixel's colour tells its coordinates, so they can see which source pixel
 * landed where. The last test works on files in a temporary folder and changes the process-wide
 * folder and texture type, which it sets again at its end.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <fstream>

#include "ui/board/board_texture.h"
#include "ui/board/stone_synthesis.h"
#include "ui/resource_paths.h"

namespace jorvo {
namespace {

namespace fs = std::filesystem;

using Rgba = std::array<std::uint8_t, 4>;

// Reference values worked out separately from the shading formulas for a radius-18 stone on
// the board colour (244, 206, 120).
TEST(StoneSynthesisTest, PixelsOfBothColours) {
    const std::array<int, 3> bg{244, 206, 120};
    struct Case {
        bool black;
        int x, y;
        Rgba expected;
        const char* what;
    };
    // Rim pixels are opaque and already mixed with the board colour, so a stone suits only the
    // background it was made for. The corners keep the board colour but have alpha 0.
    const Case cases[] = {
        {true, 18, 18, {45, 45, 45, 255}, "centre"},
        {true, 10, 10, {181, 181, 181, 255}, "highlight"},
        {true, 33, 18, {7, 7, 7, 255}, "shaded side"},
        {true, 0, 18, {62, 56, 41, 255}, "rim mixed with the board"},
        {true, 2, 8, {213, 181, 110, 255}, "rim, mostly board"},
        {true, 0, 0, {244, 206, 120, 0}, "transparent corner"},
        {false, 18, 18, {243, 243, 245, 255}, "centre"},
        {false, 10, 10, {255, 255, 255, 255}, "highlight"},
        {false, 33, 18, {168, 167, 174, 255}, "shaded side"},
        {false, 0, 18, {207, 200, 188, 255}, "rim mixed with the board"},
        {false, 35, 18, {151, 148, 151, 255}, "far rim"},
        {false, 0, 0, {244, 206, 120, 0}, "transparent corner"},
    };
    const StonePixels black = synthesize_stone(18, true, bg);
    const StonePixels white = synthesize_stone(18, false, bg);
    // Twice the radius of 18, so coordinates run from 0 to 35 and (35, 18) lies in the last
    // column.
    ASSERT_EQ(black.size, 36);
    ASSERT_EQ(white.size, 36);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.black ? "black " : "white ") << c.what);
        EXPECT_EQ((c.black ? black : white).at(c.x, c.y), c.expected);
    }
}

TEST(StoneSynthesisTest, ImageIsTwiceTheRadiusWithClearCorners) {
    const QImage img = _make_stone_photoimage(10, false, {255, 255, 255});
    ASSERT_EQ(img.size(), QSize(20, 20));
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(img.pixel(19, 19)), 0);
    EXPECT_EQ(qAlpha(img.pixel(10, 10)), 255);
    // Every pixel inside the disc is opaque, every one outside clear: no holes, no halo.
    int opaque = 0;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) opaque += qAlpha(img.pixel(x, y)) == 255 ? 1 : 0;
    }
    // The formula gives about 346, within the allowed 301 to 359; a fully opaque 20 × 20 square
    // would count 400.
    EXPECT_GT(opaque, 300);  // about π·10.5²
    EXPECT_LT(opaque, 360);
}

// Red and green are x and y modulo 256, and blue adds 40 for each full 256 columns. Pixel (399,
// 399) becomes (143, 143, 40). At the largest width used, 1500, blue reaches 200 and still fits a
// byte.
QImage gradient(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 40));
    }
    return img;
}

TEST(BoardTextureTest, NeverEnlargedOrTiled) {
    // A 400 × 400 texture on a 700 × 700 area: only the top-left 400 × 400 are wood.
    const QImage tex = make_board_texture_from(gradient(400, 400), 700, 700);
    ASSERT_EQ(tex.size(), QSize(700, 700));
    EXPECT_EQ(tex.pixel(399, 399), qRgb(143, 143, 40));
    EXPECT_EQ(tex.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(qAlpha(tex.pixel(400, 10)), 0);
    EXPECT_EQ(qAlpha(tex.pixel(10, 400)), 0);
    EXPECT_EQ(qAlpha(tex.pixel(699, 699)), 0);
}

TEST(BoardTextureTest, LargeSourceIsThinnedByWholeSteps) {
    // 1500 / 700 = 2.14: every second pixel, no smoothing, the whole area covered.
    const QImage tex = make_board_texture_from(gradient(1500, 1500), 700, 700);
    EXPECT_EQ(tex.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(tex.pixel(100, 3), qRgb(200, 6, 0));
    // Pixel 699 comes from source pixel 1398, which is (118, 118, 200) in the gradient.
    EXPECT_EQ(tex.pixel(699, 699), qRgb((1398) % 256, 1398 % 256, (1398 / 256) * 40));
    // A source slightly larger than the area is copied one to one.
    const QImage same = make_board_texture_from(gradient(800, 800), 700, 700);
    // 800 / 700 is 1.14, a whole step of 1, so pixel 300 is source pixel 300: 300 - 256 = 44, with
    // blue 40.
    EXPECT_EQ(same.pixel(300, 5), qRgb(44, 5, 40));
}

TEST(BoardTextureTest, PlainWoodColourWithoutATexture) {
    const QImage plain = make_board_texture_from(std::nullopt, 50, 30);
    ASSERT_EQ(plain.size(), QSize(50, 30));
    EXPECT_EQ(plain.pixel(0, 0), qRgb(0xf4, 0xce, 0x78));
    EXPECT_EQ(plain.pixel(49, 29), qRgb(0xf4, 0xce, 0x78));
}

TEST(BoardTextureTest, TypeChoosesTheFileAndAMissingFileIsLookedForAgain) {
    const fs::path dir = fs::temp_directory_path() / "jorvo-texture-test";
    // Files left by an earlier run would spoil the check for a missing texture.
    fs::remove_all(dir);
    fs::create_directories(dir / "image");
    set_ui_install_dir(dir);
    set_board_texture_type("dark");
    EXPECT_FALSE(_load_board_texture_original().has_value());
    EXPECT_EQ(_make_board_texture(10, 10).pixel(5, 5), qRgb(0xf4, 0xce, 0x78));

    // The file appears only after the failed lookup, and the type is not set again, so the load
    // below succeeds only if the failure was not remembered.
    gradient(64, 64).save(
        QString::fromStdString((dir / "image" / BOARD_TEXTURE_DARK_FILE).string()));
    // One single colour, so it does not matter which source pixels reach the small texture.
    QImage light(32, 32, QImage::Format_RGB32);
    light.fill(qRgb(1, 2, 3));
    light.save(QString::fromStdString((dir / "image" / BOARD_TEXTURE_LIGHT_FILE).string()));
    ASSERT_TRUE(_load_board_texture_original().has_value());
    EXPECT_EQ(_load_board_texture_original()->width(), 64);
    set_board_texture_type("light");
    EXPECT_EQ(board_texture_type(), "light");
    EXPECT_EQ(_make_board_texture(10, 10).pixel(5, 5), qRgb(1, 2, 3));

    // A damaged file gives the plain board, not a crash.
    std::ofstream(dir / "image" / BOARD_TEXTURE_LIGHT_FILE, std::ios::trunc) << "not a png";
    // The good picture was loaded under this type just before; setting the type again makes the
    // next load read the damaged file.
    set_board_texture_type("light");
    EXPECT_FALSE(_load_board_texture_original().has_value());

    // The shared settings go back before the folder they point to is deleted.
    set_board_texture_type("dark");
    set_ui_install_dir(JORVO_STAGE_DIR);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace jorvo
