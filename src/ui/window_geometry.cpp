/*
 * Carries window state between Qt widgets and the settings store. Saving reads the geometry, flags
 * and column widths into one WindowState for the store; restoring asks the store for a plan and
 * applies what the plan contains. Which saved or default values count is decided by the store, not
 * here.
 */
#include "ui/window_geometry.h"

#include <QHeaderView>
#include <QWidget>

#include "store/window_settings.h"

namespace jorvo {

WindowGeometry window_geometry_of(const QWidget* window) {
    WindowGeometry geometry;
    if (!window) return geometry;
    // While maximised or full screen, geometry() describes the enlarged window, so
    // normalGeometry() supplies the size to return to.
    const bool normal = !(window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
    const QRect inner = normal ? window->geometry() : window->normalGeometry();
    geometry.width = inner.width();
    geometry.height = inner.height();
    const QPoint outer = normal ? window->pos() : inner.topLeft();
    geometry.x = outer.x();
    geometry.y = outer.y();
    return geometry;
}

void apply_window_geometry(QWidget* window, const WindowGeometry& geometry) {
    if (!window || geometry.width <= 0 || geometry.height <= 0) return;
    // The position is applied only when both coordinates are present; otherwise the window is
    // resized where it is.
    if (geometry.x && geometry.y) window->move(*geometry.x, *geometry.y);
    window->resize(geometry.width, geometry.height);
}

void save_window(WindowSettings& settings, const QWidget* window, const QHeaderView* header,
                 int ncols) {
    if (!window) return;
    WindowState state;
    state.minimized = window->windowState() & Qt::WindowMinimized;
    state.maximized = window->windowState() & Qt::WindowMaximized;
    state.geometry = window_geometry_of(window);
    // Without a header the widths stay unset, which differs from an empty list.
    if (header && ncols > 0) {
        std::vector<int> widths;
        for (int i = 0; i < ncols && i < header->count(); ++i) {
            widths.push_back(header->sectionSize(i));
        }
        state.column_widths = std::move(widths);
    }
    settings.save_window_state(state);
}

bool restore_window(const WindowSettings& settings, QWidget* window,
                    const std::string& default_geometry) {
    if (!window) return false;
    const WindowRestore plan = settings.restore_plan(default_geometry);
    if (plan.geometry) apply_window_geometry(window, *plan.geometry);
    // Maximising comes after the geometry, so that leaving the maximised state returns to the
    // restored size. Maximising alone does not make the result true.
    if (plan.maximize) window->setWindowState(window->windowState() | Qt::WindowMaximized);
    return plan.geometry.has_value();
}

bool restore_column_widths(const WindowSettings& settings, QHeaderView* header, int ncols,
                           const std::vector<int>* defaults) {
    if (!header) return false;
    const ColumnWidthsRestore plan = settings.column_widths_plan(ncols, defaults);
    for (int i = 0; i < static_cast<int>(plan.widths.size()) && i < header->count(); ++i) {
        // A column without a width in the plan keeps its current one.
        if (plan.widths[i]) header->resizeSection(i, *plan.widths[i]);
    }
    return plan.from_saved;
}

}  // namespace jorvo
