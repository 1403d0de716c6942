#pragma once
// The wooden board texture: a source image chosen by the board type ("dark" or "light"), cut to
// the board's pixel size without ever being enlarged or tiled. UI thread only.

#include <QImage>
#include <optional>
#include <string>

namespace jorvo {

inline constexpr const char* BOARD_TEXTURE_DARK_FILE = "board_texture.png";
inline constexpr const char* BOARD_TEXTURE_LIGHT_FILE = "board_texture_light.png";

// "dark" (the default) or "light".
std::string board_texture_type();
// Sets the type and drops the cached source texture; anything but "light" means "dark".
void set_board_texture_type(const std::string& type);

// The source texture of the current type from the resource folder, cached once loaded. A missing
// file gives nullopt and is looked for again next time; an unreadable one logs a warning.
std::optional<QImage> _load_board_texture_original(bool force_reload = false);

// The rule applied to a given source: every step-th pixel of its top-left region, anchored at
// the top-left of a width × height image, the rest transparent; plain #f4ce78 without a source.
QImage make_board_texture_from(const std::optional<QImage>& source, int width, int height);

// The board texture of width × height for the current type.
QImage _make_board_texture(int width, int height);

}  // namespace jorvo
