#pragma once
// A game screen shown offscreen at a fixed size, its delayed calls on virtual time, and helpers
// to reach its canvas items.

#include <QString>
#include <functional>
#include <memory>

#include "fake_scheduler.h"
#include "ui/board/go_board.h"

namespace jorvo::test {

// Shown, laid out and drawn once; `time` drives its delayed calls from then on.
std::unique_ptr<GoBoard> make_board(FakeScheduler& time, BoardHost* host = nullptr,
                                    BoardServices services = default_board_services(),
                                    int width = 760, int height = 900);

// Runs posted calls (worker results) until `done` holds or about `timeout_ms` passed.
bool wait_until(const std::function<bool()>& done, int timeout_ms = 30000);

// The texts of the canvas items carrying `tag`, joined by "|".
QString texts_with_tag(const GoBoard& board, const char* tag);

// Canvas pixel of board point (x, y).
QPointF pixel_of(const GoBoard& board, int x, int y);

// Clicks the OK button of the message box drawn on the canvas.
void click_message_box_ok(GoBoard& board);

// Services that count with the simple area count and know no referee or win rate.
BoardServices simple_count_services();

}  // namespace jorvo::test
