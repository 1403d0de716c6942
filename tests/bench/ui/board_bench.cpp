// What one user action costs on the game screen, painting included: a click that captures, a
// full redraw of a 1080p window, one navigation step on a 300-move record, one fireworks frame
// at the spark budget. A step has to fit well inside one 60 Hz frame (16.7 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMainWindow>
#include <algorithm>
#include <memory>

#include "core/replay.h"
#include "ui/board/go_board.h"
#include "ui/effects/fireworks.h"
#include "ui_test_env.h"

namespace jorvo {
namespace {

// A 1080p main window holding the board, laid out and drawn once.
struct Screen {
    QMainWindow window;
    GoBoard* board;

    explicit Screen(int width = 1920, int height = 1080) {
        board = new GoBoard(&window);
        window.setCentralWidget(board);
        window.resize(width, height);
        window.show();
        QCoreApplication::processEvents();
        board->_handle_resize();
        board->canvas->repaint();
    }
};

// A real record of 343 moves, cut to 300.
MoveHistory record_of_300() {
    static const MoveHistory moves = [] {
        const SgfRecord r = test::shared_record("real/yenw-0005.sgf");
        MoveHistory m = r.moves;
        if (m.size() > 300) m.resize(300);
        return m;
    }();
    return moves;
}

void BM_ClickThatCaptures(benchmark::State& state) {
    Screen screen;
    GoBoard& b = *screen.board;
    // A black chain of five in the corner, surrounded but for one point.
    const MoveHistory setup = {
        MoveRecord::move(BLACK, 0, 0), MoveRecord::move(WHITE, 0, 2), MoveRecord::move(BLACK, 1, 0),
        MoveRecord::move(WHITE, 1, 1), MoveRecord::move(BLACK, 2, 0), MoveRecord::move(WHITE, 2, 1),
        MoveRecord::move(BLACK, 3, 0), MoveRecord::move(WHITE, 3, 1), MoveRecord::move(BLACK, 0, 1),
        MoveRecord::move(WHITE, 4, 1), MoveRecord::move(BLACK, 9, 9)};
    const QPointF capture(b.geometry.px(4), b.geometry.py(0));
    for (auto _ : state) {
        state.PauseTiming();
        b.setup_network_game(std::nullopt, 600, 30, 5, 6.5, "byoyomi", 10, true);
        for (const MoveRecord& m : setup) b.handle_network_move(m.x, m.y);
        b.canvas->repaint();
        state.ResumeTiming();
        b.on_click(capture);
        b.canvas->repaint();  // the whole canvas: an upper bound of the incremental repaint
        benchmark::DoNotOptimize(b.game.captured_white);
    }
    if (b.game.captured_white != 5) state.SkipWithError("the click did not capture");
}
BENCHMARK(BM_ClickThatCaptures)->Unit(benchmark::kMillisecond);

void BM_FullRedraw1080p(benchmark::State& state) {
    Screen screen;
    GoBoard& b = *screen.board;
    b.load_sgf_to_board(record_of_300(), {});
    for (auto _ : state) {
        b._full_redraw();
        b.canvas->repaint();
    }
    state.counters["items"] = static_cast<double>(b.canvas->item_count());
    state.counters["canvas_w"] = b.canvas->width();
    state.counters["canvas_h"] = b.canvas->height();
}
BENCHMARK(BM_FullRedraw1080p)->Unit(benchmark::kMillisecond);

void BM_NavigationStep300(benchmark::State& state) {
    Screen screen;
    GoBoard& b = *screen.board;
    b.load_sgf_to_board(record_of_300(), {});
    b._replay_to(299);
    int target = 300;
    for (auto _ : state) {
        b._replay_to(target);  // a full replay from the start, redraw and paint
        b.canvas->repaint();
        target = target == 300 ? 299 : 300;
    }
    state.counters["moves"] = static_cast<double>(b._replay_history.size());
}
BENCHMARK(BM_NavigationStep300)->Unit(benchmark::kMillisecond);

void BM_FireworksFrameAtBudget(benchmark::State& state) {
    Screen screen;
    GoBoard& b = *screen.board;
    b.load_sgf_to_board(record_of_300(), {});
    // Find the first frame of a fixed display with the spark budget nearly spent.
    int peak = 0;
    {
        auto probe = launch_fireworks(b.canvas, 6.0, {.seed = 11, .run_timer = false});
        while (probe->run_frame() && probe->spark_count() < FW_SPARK_BUDGET - 40) ++peak;
        probe->stop();
    }
    std::size_t sparks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto display = launch_fireworks(b.canvas, 6.0, {.seed = 11, .run_timer = false});
        for (int i = 0; i < peak; ++i) display->run_frame();
        b.canvas->repaint();
        sparks = display->spark_count();
        state.ResumeTiming();
        display->run_frame();
        b.canvas->repaint();
        state.PauseTiming();
        display->stop();
        state.ResumeTiming();
    }
    state.counters["sparks"] = static_cast<double>(sparks);
}
BENCHMARK(BM_FireworksFrameAtBudget)->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace
}  // namespace jorvo

int main(int argc, char** argv) {
    jorvo::test::prepare_ui_test_environment();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
