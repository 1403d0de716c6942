// GoBoard: sizes, the debounced resize, panel alignment and drawing of the board and stones.
#include <QGridLayout>
#include <QLabel>

#include "base/theme.h"
#include "ui/board/board_texture.h"
#include "ui/board/go_board.h"
#include "ui/board/stone_synthesis.h"

namespace jorvo {

namespace {

QColor theme_colour(const char* key) {
    return QColor(QString::fromStdString(T(key)));
}

}  // namespace

// The order matters: the sizes give the stone radius, the images are made for that radius, and the
// redraw places those images.
void GoBoard::_initial_draw() {
    _recalc_sizes();
    _build_stone_images();
    _full_redraw();
}

void GoBoard::_on_canvas_configure(int width, int height) {
    // A size under 10 pixels either way is ignored, and a resize job that is already waiting stays
    // in place.
    if (width < 10 || height < 10) return;
    // Each new size restarts the 150 ms wait, so a window being dragged is rebuilt once, after it
    // settles: sizes arriving at 0, 100 and 200 ms lead to a single _handle_resize at about 350
    // ms.
    _resize_job.cancel();
    _resize_job = after(150, [this] { _handle_resize(); });
}

void GoBoard::_handle_resize() {
    _resize_job = UiCall();
    const int old_cell = geometry.cell_size;
    _recalc_sizes();
    // A resize that leaves the cell size alone keeps the present stone images; the null check
    // covers a first resize that comes before any were built.
    if (geometry.cell_size != old_cell || _black_img.isNull()) _build_stone_images();
    _align_panels();
    _full_redraw();
    _position_nav_bar();
}

void GoBoard::_align_panels() {
    const QWidget* top = window();
    if (!top || top->width() <= 0) return;
    const int side = panel_side_for(top->width());
    if (auto* grid = qobject_cast<QGridLayout*>(panel_row->layout())) {
        grid->setContentsMargins(side, 10, side, 4);
    }
    // The toolbar lines up with the board too, unless its labels need the room.
    toolbar_aligned_margin_ = side;
    // Has to follow the assignment above, because fit_toolbar_labels reads toolbar_aligned_margin_
    // when it works out the fit.
    fit_toolbar_labels();
    fit_panel_texts();
}

void GoBoard::_recalc_sizes() {
    geometry = compute_board_geometry(canvas->width(), canvas->height());
}

// Takes both stone images from a cache keyed by radius, so going back to an earlier window size
// costs a lookup instead of a new synthesis.
void GoBoard::_build_stone_images() {
    const int r = geometry.stone_radius;
    auto it = _stone_cache.find(r);
    if (it == _stone_cache.end()) {
        const auto bg = T_rgb("board_bg_rgb");
        it = _stone_cache
                 .emplace(r,
                          std::make_pair(QPixmap::fromImage(_make_stone_photoimage(r, true, bg)),
                                         QPixmap::fromImage(_make_stone_photoimage(r, false, bg))))
                 .first;
    }
    _black_img = it->second.first;
    _white_img = it->second.second;
}

// Makes the next _draw_grid build the wood again. That method otherwise compares sizes only, so a
// changed board type at an unchanged size would go unnoticed. Nothing is redrawn here.
void GoBoard::reset_board_texture() {
    _board_tex = QPixmap();
    _board_tex_size = QSize(0, 0);
}

// Rebuilds the whole canvas from the game's position, from back to front: wood and grid, stones,
// last-move marker, cursor, overlays.
void GoBoard::_full_redraw() {
    canvas->remove_all();
    // The ids belong to items just removed, so they are forgotten before _draw_stone looks for an
    // older stone to replace.
    _stone_ids.clear();
    _last_move_marker = 0;
    _draw_grid();
    const Grid board = game.board();
    for (int y = 0; y < BOARD_SIZE; ++y) {
        for (int x = 0; x < BOARD_SIZE; ++x) {
            // The grid is indexed row first, [y][x], while the drawing methods take x before y.
            const int v = board[y][x];
            if (v == EMPTY) continue;
            _draw_stone(x, y, geometry.px(x), geometry.py(y), v);
        }
    }
    if (_last_move_pos) {
        const int v = board[_last_move_pos->y][_last_move_pos->x];
        // The remembered point may be empty by now, and the marker takes its colour from the stone
        // under it, so an empty point gets none.
        if (v != EMPTY) _draw_last_move_marker(_last_move_pos->x, _last_move_pos->y, v);
    }
    _draw_cursor();
    draw_overlays_again();
}

void GoBoard::_draw_grid() {
    const BoardGeometry& g = geometry;
    const WoodArea area = wood_area(g);
    if (area.width() > 0 && area.height() > 0) {
        if (_board_tex_size != QSize(area.width(), area.height()) || _board_tex.isNull()) {
            _board_tex = QPixmap::fromImage(_make_board_texture(area.width(), area.height()));
            _board_tex_size = QSize(area.width(), area.height());
        }
        // The image is placed by its centre. Dividing by 2.0 keeps the half pixel of an odd size:
        // x1 = 10 and width 601 give 310.5.
        canvas->create_image(QPointF(area.x1 + area.width() / 2.0, area.y1 + area.height() / 2.0),
                             _board_tex, {"board"});
        ShapeStyle outline;
        outline.outline = theme_colour("board_outline");
        outline.outline_width = 2;
        canvas->create_rectangle(QRectF(area.x1, area.y1, area.width(), area.height()), outline,
                                 {"board"});
    }
    const QColor line = theme_colour("grid_line");
    const int first_x = g.px(0);
    const int last_x = g.px(BOARD_SIZE - 1);
    const int first_y = g.py(0);
    const int last_y = g.py(BOARD_SIZE - 1);
    for (int i = 0; i < BOARD_SIZE; ++i) {
        canvas->create_line(QPointF(g.px(i), first_y), QPointF(g.px(i), last_y), line, 1, {"grid"});
        canvas->create_line(QPointF(first_x, g.py(i)), QPointF(last_x, g.py(i)), line, 1, {"grid"});
    }
    ShapeStyle star;
    star.fill = line;
    star.outline = QColor(Qt::black);
    star.outline_width = 1;
    const int sr = g.star_radius;
    for (const auto& [sx, sy] : STAR_POINTS) {
        const int cx = g.px(sx);
        const int cy = g.py(sy);
        // The rectangle starts one radius before the centre and is two wide: cx = 100 with sr = 3
        // spans 97 to 103.
        canvas->create_oval(QRectF(cx - sr, cy - sr, 2 * sr, 2 * sr), star, {"grid"});
    }
}

void GoBoard::_draw_stone(int bx, int by, int cx, int cy, int player) {
    const QPixmap& img = player == BLACK ? _black_img : _white_img;
    // Keeps one image per point: a stone already drawn there is removed before its id is
    // overwritten.
    if (auto it = _stone_ids.find({bx, by}); it != _stone_ids.end()) canvas->remove(it->second);
    _stone_ids[{bx, by}] = canvas->create_image(QPointF(cx, cy), img, {"stone"});
}

void GoBoard::_draw_last_move_marker(int bx, int by, int player) {
    if (_last_move_marker) canvas->remove(_last_move_marker);
    // Remembered so that _full_redraw can put the marker back after clearing the canvas.
    _last_move_pos = Point{bx, by};
    // Half the side of the square, cut to whole pixels and at least 2: a cell of 30 gives 4, a
    // cell of 10 gives 1 and is raised to 2.
    const int s = std::max(static_cast<int>(geometry.cell_size * 0.15), 2);
    const QColor colour = player == BLACK ? QColor("#FFFFFF") : QColor("#000000");
    ShapeStyle style;
    style.fill = colour;
    style.outline = colour;
    style.outline_width = 1;
    const int cx = geometry.px(bx);
    const int cy = geometry.py(by);
    _last_move_marker =
        canvas->create_rectangle(QRectF(cx - s, cy - s, 2 * s, 2 * s), style, {"marker"});
    // The cursor frames the new stone rather than hiding under it.
    canvas->raise_tag(CURSOR_TAG);
}

}  // namespace jorvo
