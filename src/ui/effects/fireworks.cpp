/*
 * Runs a frame-based particle animation on the board canvas. plan_fireworks() fixes the launch
 * frames in advance; each run_frame() then calls step(), which moves rockets, turns finished ones
 * into flashes and sparks, and drops whatever has burnt out. Each particle owns one canvas item
 * under FW_TAG, so its entry and its item have to be removed together. With the timer on,
 * schedule_next() queues one frame at a time until run_frame() returns false; stop() clears
 * everything early.
 */
#include "ui/effects/fireworks.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>

#include "base/log.h"

namespace jorvo {

namespace {

const QColor COLOURS[] = {QColor("#ff2020"), QColor("#ffd400"), QColor("#00ff66"),
                          QColor("#00a8ff"), QColor("#ff00d4"), QColor("#ffffff"),
                          QColor("#ff8a00"), QColor("#00ffe0"), QColor("#a94dff")};
constexpr Stipple DIM_STEPS[] = {Stipple::Gray12, Stipple::Gray25, Stipple::Gray50};
// Tags raised again after each frame's drawing, so that new particles do not cover these items.
const char* const KEEP_ON_TOP[] = {"msg_overlay", "msg_overlay_button"};

ShapeStyle filled(const QColor& colour) {
    ShapeStyle s;
    s.fill = colour;
    return s;
}

QRectF circle(double x, double y, double r) {
    return QRectF(x - r, y - r, 2 * r, 2 * r);
}

}  // namespace

FireworksPlan plan_fireworks(double seconds) {
    FireworksPlan plan;
    plan.total_frames = std::max(1, static_cast<int>(seconds * 1000.0 / FW_FRAME_MS));
    const int shots = std::max(4, static_cast<int>(seconds / FW_SHELL_EVERY));
    plan.shells = shots;
    const double span = plan.total_frames * 0.8;
    for (int i = 0; i < shots; ++i) {
        const int at = static_cast<int>(span * i / shots);
        plan.launch_frames.push_back(at);
        if (i > 0 && i % 2 == 0) {
            // A small volley after every second shell.
            for (int extra : {2, 5, 9}) plan.launch_frames.push_back(at + extra);
        }
    }
    // A volley can reach past the next shell: at 1 second the shell at frame 12 adds 14, 17 and
    // 21, while the next shell is at 18. step() walks the list with a single index, so it must be
    // in order.
    std::sort(plan.launch_frames.begin(), plan.launch_frames.end());
    return plan;
}

QColor shade(const QColor& colour, double factor) {
    auto ch = [factor](int v) { return std::min(255, static_cast<int>(v * factor)); };
    return QColor(ch(colour.red()), ch(colour.green()), ch(colour.blue()));
}

FireworksDisplay::FireworksDisplay(BoardCanvas* canvas, double seconds,
                                   const FireworksOptions& options)
    : canvas_(canvas), plan_(plan_fireworks(seconds)), run_timer_(options.run_timer) {
    // A given seed repeats the same random choices, as long as the canvas size and the frames run
    // are the same.
    rng_.seed(options.seed ? *options.seed : std::random_device{}());
    if (canvas) {
        width_ = std::max(200, canvas->width());
        height_ = std::max(200, canvas->height());
        dim_step_ = 0;
        create_dim_item();
    }
}

void FireworksDisplay::create_dim_item() {
    ShapeStyle dim_style = filled(Qt::black);
    dim_style.stipple = DIM_STEPS[std::clamp(dim_step_, 0, 2)];
    dim_item_ = canvas_->create_rectangle(QRectF(0, 0, width_, height_), dim_style, {FW_TAG});
}

// The particle lists hold the full state, so new items are made from them at their present
// positions and the old item ids are overwritten. Removing the tag first clears items that would
// otherwise be left without an owner. The new size also sets the range for later launches.
void FireworksDisplay::redraw() {
    if (!alive_ || !canvas_) return;
    canvas_->remove_tag(FW_TAG);
    width_ = std::max(200, canvas_->width());
    height_ = std::max(200, canvas_->height());
    // Once the board has brightened again the layer is gone for good.
    if (dim_item_) create_dim_item();
    for (Rocket& r : rockets_) {
        r.item = canvas_->create_oval(QRectF(r.x - 2, r.y - 5, 4, 10), filled(r.colour), {FW_TAG});
    }
    for (Flash& f : flashes_) {
        f.item = canvas_->create_oval(circle(f.x, f.y, f.radius),
                                      filled(shade(f.colour, 0.8 + 0.2 * f.life)), {FW_TAG});
    }
    for (Spark& s : sparks_) {
        s.item = canvas_->create_oval(circle(s.x, s.y, s.size * std::max(s.life, 0.5)),
                                      filled(shade(s.colour, 0.65 + 0.35 * s.life)), {FW_TAG});
    }
    for (const char* tag : KEEP_ON_TOP) canvas_->raise_tag(tag);
}

FireworksDisplay::~FireworksDisplay() {
    stop();
}

double FireworksDisplay::uniform(double a, double b) {
    return std::uniform_real_distribution<double>(a, b)(rng_);
}

int FireworksDisplay::whole(int a, int b) {
    // Both ends are included, which is why random_colour() passes the array size minus one.
    return std::uniform_int_distribution<int>(a, b)(rng_);
}

bool FireworksDisplay::chance(double p) {
    return uniform(0.0, 1.0) < p;
}

QColor FireworksDisplay::random_colour() {
    return COLOURS[whole(0, static_cast<int>(std::size(COLOURS)) - 1)];
}

void FireworksDisplay::stop() {
    if (!alive_) return;
    alive_ = false;
    pending_.cancel();
    // canvas_ is a QPointer and turns null when the canvas is destroyed; its items are then gone
    // with it.
    if (canvas_) canvas_->remove_tag(FW_TAG);
    rockets_.clear();
    sparks_.clear();
    flashes_.clear();
}

bool FireworksDisplay::run_frame() {
    if (!alive_) return false;
    if (!canvas_) {
        stop();
        return false;
    }
    try {
        step();
    } catch (const std::exception& e) {
        logging::channel("board")->debug("fireworks stopped: {}", e.what());
        stop();
        return false;
    }
    // Counted after step(), so the first step sees frame 0 and launches the rocket planned for it.
    ++frame_;
    const bool empty = rockets_.empty() && sparks_.empty() && flashes_.empty();
    // Normally ends once the planned frames are over and nothing is left in the air. Twice the
    // plan is the hard limit: with 181 frames, the display stops at frame 363 even if particles
    // remain.
    if ((frame_ > plan_.total_frames && empty) || frame_ > 2 * plan_.total_frames) {
        stop();
        return false;
    }
    return true;
}

void FireworksDisplay::schedule_next() {
    if (!alive_ || !run_timer_) return;
    // The queued callback holds a strong pointer, which keeps the display alive between frames
    // even if the caller drops its own. The member is weak because a strong one would make the
    // display own itself for ever.
    auto self = self_.lock();
    if (!self) return;
    pending_ = post_to_ui(
        canvas_.data(),
        [self] {
            if (self->run_frame()) self->schedule_next();
        },
        FW_FRAME_MS);
}

void FireworksDisplay::dim() {
    if (!dim_item_) return;
    // The layer darkens in steps of four frames: 0 to 3, 4 to 7, then full from 8. With 181 frames
    // it stays at step 2 through 184, goes to 1 at 185 and 0 at 189, and is removed at 193.
    // Setting dim_item_ to 0 then stops redraw() from creating it again.
    int step = frame_ < plan_.total_frames ? std::min(2, frame_ / FW_DIM_FRAMES)
                                           : 2 - (frame_ - plan_.total_frames) / FW_DIM_FRAMES;
    if (step < 0) {
        canvas_->remove(dim_item_);
        dim_item_ = 0;
        return;
    }
    if (step != dim_step_) {
        dim_step_ = step;
        canvas_->set_stipple(dim_item_, DIM_STEPS[step]);
    }
}

void FireworksDisplay::launch_rocket() {
    const double x = uniform(0.12 * width_, 0.88 * width_);
    const double top = uniform(0.08 * height_, 0.45 * height_);
    const QColor colour = random_colour();
    const double y = height_;
    const CanvasItemId item =
        canvas_->create_oval(QRectF(x - 2, y - 5, 4, 10), filled(colour), {FW_TAG});
    // y grows downwards, so the speed is negative; it is set to cover the whole climb in about 15
    // frames, half a second, whatever the height.
    rockets_.push_back({item, x, y, top, colour, (top - height_) / 15.0});
}

void FireworksDisplay::add_spark(Spark spark) {
    spark.item =
        canvas_->create_oval(circle(spark.x, spark.y, spark.size), filled(spark.colour), {FW_TAG});
    sparks_.push_back(spark);
}

void FireworksDisplay::burst(double x, double y, const QColor& colour) {
    // The budget is soft. With 520 sparks alive a burst gets 40, but with 555 it still gets ten
    // instead of five, so that no rocket ends without a visible burst.
    const int room = std::max(0, FW_SPARK_BUDGET - static_cast<int>(sparks_.size()));
    const int count = std::min(whole(58, 78), std::max(10, room));
    const double speed = uniform(6.0, 9.5);
    const double size = uniform(4.0, 6.2);
    const QColor second = chance(0.5) ? random_colour() : colour;
    flashes_.push_back({canvas_->create_oval(circle(x, y, 14), filled(Qt::white), {FW_TAG}), x, y,
                        14, 1.0, colour});
    for (int i = 0; i < count; ++i) {
        const double a = uniform(0, 2 * std::numbers::pi);
        // The exponent below 1 pushes the random value towards the outer edge, which fills the
        // disc more evenly instead of crowding the centre.
        double v = speed * (0.12 + 0.95 * std::pow(uniform(0, 1), 0.55));
        if (chance(0.12)) v *= uniform(1.5, 2.2);
        Spark s{};
        s.x = x;
        s.y = y;
        s.vx = std::cos(a) * v;
        s.vy = std::sin(a) * v;
        s.colour = chance(0.65) ? colour : second;
        s.size = size * uniform(0.55, 1.15);
        // Life lost per frame: a spark lasts from 39 frames at 0.026 to 112 at 0.009, unless it
        // splits earlier.
        s.fade = uniform(0.009, 0.026);
        s.twinkle = chance(0.4);
        s.drag = uniform(0.977, 0.996);
        s.split = chance(0.09);
        s.gravity = 1.0;
        s.life = 1.0;
        add_spark(s);
    }
}

void FireworksDisplay::crossette(const Spark& parent) {
    // Checked once per split, so a split begun at 559 sparks may end at 565. The children keep
    // split false, so a split never sets off another.
    if (static_cast<int>(sparks_.size()) >= FW_SPARK_BUDGET) return;
    const int n = whole(4, 6);
    const double w = uniform(1.6, 2.9);
    for (int k = 0; k < n; ++k) {
        // Spreads the children evenly around the circle with a little jitter; the product is a
        // double before it is divided by n, so no fraction is lost.
        const double a = 2 * std::numbers::pi * k / n + uniform(-0.35, 0.35);
        Spark s{};
        s.x = parent.x;
        s.y = parent.y;
        s.vx = 0.45 * parent.vx + std::cos(a) * w;
        s.vy = 0.45 * parent.vy + std::sin(a) * w;
        s.colour = parent.colour;
        s.size = 0.62 * parent.size;
        s.fade = uniform(0.024, 0.044);
        s.twinkle = true;
        s.drag = uniform(0.974, 0.99);
        s.gravity = 1.0;
        s.life = 1.0;
        add_spark(s);
    }
}

// The order matters: rockets go first, so the sparks and flash of a burst already move in the same
// frame. Each pass copies the survivors to a new list and removes the canvas items of the rest.
void FireworksDisplay::step() {
    dim();

    while (next_launch_ < plan_.launch_frames.size() &&
           plan_.launch_frames[next_launch_] <= frame_) {
        launch_rocket();
        ++next_launch_;
    }

    std::vector<Rocket> rising;
    rising.reserve(rockets_.size());
    std::vector<std::pair<QPointF, QColor>> bursts;
    for (Rocket& r : rockets_) {
        r.y += r.vy;
        if (r.y <= r.top) {
            canvas_->remove(r.item);
            bursts.push_back({QPointF(r.x, r.y), r.colour});
            continue;
        }
        canvas_->set_rect(r.item, QRectF(r.x - 2, r.y - 5, 4, 10));
        // Every second frame a rocket leaves a short-lived trail spark, gone after 14 frames.
        // These sit in sparks_ too and count against the budget.
        if (frame_ % 2 == 0) {
            Spark trail{};
            trail.x = r.x;
            trail.y = r.y + 5;
            trail.vx = uniform(-0.25, 0.25);
            trail.vy = 0.4;
            trail.size = 2.3;
            trail.fade = 0.075;
            trail.gravity = 0.15;
            trail.colour = r.colour;
            trail.life = 1.0;
            add_spark(trail);
        }
        rising.push_back(r);
    }
    rockets_ = std::move(rising);
    for (const auto& [at, colour] : bursts) burst(at.x(), at.y(), colour);

    std::vector<Flash> glowing;
    for (Flash& f : flashes_) {
        // Life falls from 1.0 through 0.72, 0.44 and 0.16, so a flash is removed on its fourth
        // step. It is created white and takes the burst's colour at the first update.
        f.life -= 0.28;
        if (f.life <= 0) {
            canvas_->remove(f.item);
            continue;
        }
        f.radius += 6.5;
        canvas_->set_rect(f.item, circle(f.x, f.y, f.radius));
        canvas_->set_fill(f.item, shade(f.colour, 0.8 + 0.2 * f.life));
        glowing.push_back(f);
    }
    flashes_ = std::move(glowing);

    // Colours are refreshed only on every third frame, which spares a canvas call for each spark
    // on the others.
    const bool recolour = frame_ % 3 == 0;
    std::vector<Spark> living;
    living.reserve(sparks_.size());
    std::vector<Spark> splitting;
    for (Spark& s : sparks_) {
        s.vx *= s.drag;
        s.vy = s.vy * s.drag + FW_GRAVITY * s.gravity;
        s.x += s.vx;
        s.y += s.vy;
        s.life -= s.fade;
        if (s.life <= 0) {
            canvas_->remove(s.item);
            continue;
        }
        if (s.split && s.life < 0.45) {
            canvas_->remove(s.item);
            splitting.push_back(s);
            continue;
        }
        canvas_->set_rect(s.item, circle(s.x, s.y, s.size * std::max(s.life, 0.5)));
        if (recolour) {
            const double factor = s.twinkle && chance(0.4) ? 1.0 : 0.65 + 0.35 * s.life;
            canvas_->set_fill(s.item, shade(s.colour, factor));
        }
        living.push_back(s);
    }
    sparks_ = std::move(living);
    // Splits wait until the survivors are in place: crossette() appends to sparks_, which would
    // upset the loop above, and the assignment would throw the new sparks away.
    for (const Spark& parent : splitting) crossette(parent);

    for (const char* tag : KEEP_ON_TOP) canvas_->raise_tag(tag);
}

std::shared_ptr<FireworksDisplay> launch_fireworks(BoardCanvas* canvas, double seconds,
                                                   const FireworksOptions& options) {
    auto display = std::make_shared<FireworksDisplay>(canvas, seconds, options);
    // Has to be set before schedule_next(), which does nothing if self_ cannot be locked; the
    // constructor cannot do it because no shared_ptr owns the object yet.
    display->self_ = display;
    // The first frame is drawn before returning. With a null canvas it stops the display, so the
    // caller gets an object that is no longer alive.
    if (display->run_frame()) display->schedule_next();
    return display;
}

}  // namespace jorvo
