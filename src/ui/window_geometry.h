#pragma once
// The toolkit side of the UI settings store's window operations: reading a window's geometry
// and maximised state, applying a stored one, and a table's column widths.

#include <string>
#include <vector>

#include "store/window_geometry.h"

class QHeaderView;
class QWidget;

namespace jorvo {

class WindowSettings;

// The window's normal geometry: its inner size and the position of its outer top-left corner.
WindowGeometry window_geometry_of(const QWidget* window);
// Moves (when the geometry has a position) and resizes the window.
void apply_window_geometry(QWidget* window, const WindowGeometry& geometry);

// Saves geometry and maximised state (nothing for a minimised window), and the widths of the
// first `ncols` columns of `header` when one is given.
void save_window(WindowSettings& settings, const QWidget* window,
                 const QHeaderView* header = nullptr, int ncols = 0);
// Applies the saved geometry, else `default_geometry` ("WxH" or "WxH+X+Y") when it reads;
// then maximises when the window was saved maximised. True when a geometry was applied.
bool restore_window(const WindowSettings& settings, QWidget* window,
                    const std::string& default_geometry = {});
// The saved column widths when there are exactly `ncols` of them (true), else `defaults` when
// they have exactly `ncols` entries (false); otherwise nothing changes (false).
bool restore_column_widths(const WindowSettings& settings, QHeaderView* header, int ncols,
                           const std::vector<int>* defaults = nullptr);

}  // namespace jorvo
