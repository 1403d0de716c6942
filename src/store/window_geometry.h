#pragma once
// Window geometry as the settings file stores it: the text "WxH+X+Y" (width, height and the
// position of the outer top-left corner; a negative position is written "+-8").

#include <optional>
#include <string>
#include <string_view>

namespace jorvo {

struct WindowGeometry {
    int width = 0;
    int height = 0;
    std::optional<int> x;  // both or neither: "WxH" alone keeps the window where it is
    std::optional<int> y;
    friend bool operator==(const WindowGeometry&, const WindowGeometry&) = default;
};

std::string format_geometry(const WindowGeometry& geometry);

// nullopt for anything but "WxH" or "WxH+X+Y" with a positive size; a position may be negative
// ("+-8"). A position measured from the right or bottom edge ("-X") is not supported.
std::optional<WindowGeometry> parse_geometry(std::string_view text);

}  // namespace jorvo
