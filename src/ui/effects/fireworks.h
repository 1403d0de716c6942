#pragma once
// Fireworks drawn straight onto the board canvas when the player wins: rockets rise and burst
// into sparks that fall and fade, some sparks burst again, and the board dims meanwhile. Purely
// decorative: errors stop the display and never reach the caller.

#include <QColor>
#include <QPointer>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "ui/board/board_canvas.h"
#include "ui/post_to_ui.h"

namespace jorvo {

inline constexpr const char* FW_TAG = "fireworks";
inline constexpr int FW_FRAME_MS = 33;
inline constexpr double FW_GRAVITY = 0.05;
inline constexpr double FW_DRAG = 0.987;
inline constexpr int FW_DIM_FRAMES = 4;
inline constexpr double FW_SHELL_EVERY = 0.38;
inline constexpr int FW_SPARK_BUDGET = 560;

// When the rockets go up: the frame count of the display and the sorted launch frames.
struct FireworksPlan {
    int total_frames = 1;
    std::vector<int> launch_frames;
    int shells = 0;  // the main shells, without the volleys
};

FireworksPlan plan_fireworks(double seconds);

// Multiplies each channel by `factor`, capped at 255.
QColor shade(const QColor& colour, double factor);

struct FireworksOptions {
    std::optional<unsigned> seed;  // random when empty
    bool run_timer = true;         // false: the caller runs frames itself (tests, benchmarks)
};

class FireworksDisplay {
  public:
    FireworksDisplay(BoardCanvas* canvas, double seconds, const FireworksOptions& options);
    ~FireworksDisplay();

    // Removes everything drawn and cancels the next frame; only the first call does anything.
    void stop();
    // One frame; returns false once the display has ended.
    bool run_frame();
    // Draws everything again after the canvas was cleared (a full redraw of the board), the
    // dimming layer over the canvas's new size.
    void redraw();

    bool alive() const { return alive_; }
    int frame() const { return frame_; }
    int total_frames() const { return plan_.total_frames; }
    int area_width() const { return width_; }
    int area_height() const { return height_; }
    std::size_t spark_count() const { return sparks_.size(); }
    std::size_t rocket_count() const { return rockets_.size(); }
    std::size_t flash_count() const { return flashes_.size(); }
    const FireworksPlan& plan() const { return plan_; }

  private:
    struct Rocket {
        CanvasItemId item;
        double x, y, top;
        QColor colour;
        double vy;
    };
    struct Spark {
        CanvasItemId item;
        double x, y, vx, vy;
        double life = 1.0;
        double fade;
        double size;
        QColor colour;
        double gravity = 1.0;
        double drag = FW_DRAG;
        bool twinkle = false;
        bool split = false;
    };
    struct Flash {
        CanvasItemId item;
        double x, y, radius, life;
        QColor colour;
    };

    void step();
    void dim();
    void launch_rocket();
    void burst(double x, double y, const QColor& colour);
    void add_spark(Spark spark);
    void crossette(const Spark& parent);
    double uniform(double a, double b);
    int whole(int a, int b);
    bool chance(double p);
    QColor random_colour();
    void schedule_next();
    void create_dim_item();

    QPointer<BoardCanvas> canvas_;
    FireworksPlan plan_;
    std::size_t next_launch_ = 0;
    int width_ = 200;
    int height_ = 200;
    int frame_ = 0;
    bool alive_ = true;
    bool run_timer_ = true;
    std::mt19937 rng_;
    std::vector<Rocket> rockets_;
    std::vector<Spark> sparks_;
    std::vector<Flash> flashes_;
    CanvasItemId dim_item_ = 0;
    int dim_step_ = -1;
    UiCall pending_;
    std::weak_ptr<FireworksDisplay> self_;

    friend std::shared_ptr<FireworksDisplay> launch_fireworks(BoardCanvas*, double,
                                                              const FireworksOptions&);
};

// Starts a display over the canvas lasting about `seconds` (the length of the burst sound).
std::shared_ptr<FireworksDisplay> launch_fireworks(BoardCanvas* canvas, double seconds = 6.0,
                                                   const FireworksOptions& options = {});

}  // namespace jorvo
