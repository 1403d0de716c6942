/*
 * Keeps the chosen board type and its decoded source image in one static state and cuts
 * board-sized images from it. _make_board_texture gets the source from the loader, which reads the
 * file only when nothing is cached or a reload is forced, and hands it to make_board_texture_from,
 * which uses none of that state.
 */
#include "ui/board/board_texture.h"

#include <QImageReader>
#include <algorithm>
#include <filesystem>

#include "base/log.h"
#include "ui/resource_paths.h"

namespace jorvo {

namespace {

struct TextureState {
    std::string type = "dark";
    std::optional<QImage> original;
};

TextureState& state() {
    static TextureState s;
    return s;
}

}  // namespace

std::string board_texture_type() {
    return state().type;
}

void set_board_texture_type(const std::string& type) {
    state().type = type == "light" ? "light" : "dark";
    state().original.reset();
}

std::optional<QImage> _load_board_texture_original(bool force_reload) {
    TextureState& s = state();
    if (s.original && !force_reload) return s.original;
    const char* name = s.type == "light" ? BOARD_TEXTURE_LIGHT_FILE : BOARD_TEXTURE_DARK_FILE;
    const std::filesystem::path path = ui_resource_dir() / name;
    // The error_code overload doesn't throw; a path that can't be examined counts as missing.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    QImageReader reader(QString::fromStdString(path.string()));
    QImage img = reader.read();
    if (img.isNull()) {
        logging::channel("board")->warn("Failed to load board texture: {}",
                                        reader.errorString().toStdString());
        // The cache is left as it was, so a forced reload that fails returns nullopt while an
        // earlier image stays stored.
        return std::nullopt;
    }
    s.original = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return s.original;
}

QImage make_board_texture_from(const std::optional<QImage>& source, int width, int height) {
    width = std::max(1, width);
    height = std::max(1, height);
    if (!source || source->isNull()) {
        QImage plain(width, height, QImage::Format_ARGB32_Premultiplied);
        plain.fill(QColor(0xf4, 0xce, 0x78));
        return plain;
    }
    const QImage src = source->convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int ow = src.width();
    const int oh = src.height();
    const double ratio =
        std::max(static_cast<double>(ow) / width, static_cast<double>(oh) / height);
    // The larger ratio sets the step. A 1000 × 800 source for 300 × 300 has ratios 3.33 and 2.67,
    // so step 3, a region of 900 × 800 and a copy of 300 × 267; the last 33 rows stay transparent.
    // A source smaller than the target gives step 1 and is copied unscaled.
    const int step = std::max(1, static_cast<int>(ratio));
    const int region_w = std::min(width * step, ow);
    const int region_h = std::min(height * step, oh);
    // Every step-th pixel of the region, no smoothing: ceil(region / step) pixels each way.
    const int copy_w = (region_w + step - 1) / step;
    const int copy_h = (region_h + step - 1) / step;
    QImage out(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, and the copy may not reach the right or bottom edge.
    out.fill(Qt::transparent);
    for (int y = 0; y < copy_h; ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(src.constScanLine(y * step));
        auto* to = reinterpret_cast<QRgb*>(out.scanLine(y));
        if (step == 1) {
            std::copy(from, from + copy_w, to);
        } else {
            for (int x = 0; x < copy_w; ++x) to[x] = from[x * step];
        }
    }
    return out;
}

QImage _make_board_texture(int width, int height) {
    return make_board_texture_from(_load_board_texture_original(), width, height);
}

}  // namespace jorvo
