#pragma once
// Writing one screenshot: a widget as it is drawn now, saved as OUT_DIR/NAME.png.

#include <filesystem>
#include <string>

class QWidget;

namespace jorvo::shots {

// Lets pending paints and layouts settle first; prints what it wrote (or failed to).
bool save(QWidget* window, const std::filesystem::path& out, const std::string& name);
// The same at once, after the pending layouts only: for a state the next message would undo.
bool save_now(QWidget* window, const std::filesystem::path& out, const std::string& name);

}  // namespace jorvo::shots
