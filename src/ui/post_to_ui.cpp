/*
 * Queues a function on the application's thread and returns a handle whose copies share two atomic
 * flags. post() wraps the function in a check made just before the call, on the UI thread: a
 * destroyed context or an earlier cancel() drops it. Without a delay the wrapper goes straight
 * into the event queue, with one into a single-shot timer.
 */
#include "ui/post_to_ui.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

namespace jorvo {

void UiCall::cancel() const {
    if (state_) state_->cancelled.store(true);
}

bool UiCall::pending() const {
    return state_ && !state_->cancelled.load() && !state_->finished.load();
}

bool UiCall::begin_run() const {
    if (!state_) return false;
    if (state_->cancelled.load()) {
        state_->finished.store(true);
        return false;
    }
    // Set before the function runs, so pending() is already false inside it and a cancel() from
    // there changes nothing.
    state_->finished.store(true);
    return true;
}

bool on_ui_thread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

namespace {

UiCall post(QObject* context, bool has_context, std::function<void()> fn, int delay_ms) {
    UiCall call(std::make_shared<UiCall::State>());
    QCoreApplication* app = QCoreApplication::instance();
    // The handle comes back already cancelled, so pending() does not wait for a call that cannot
    // come.
    if (!app || !fn) {
        call.cancel();
        return call;
    }
    QPointer<QObject> guard(context);
    auto run = [call, guard, has_context, fn = std::move(fn)]() {
        // An empty guard alone could also mean that no context was asked for, hence the separate
        // flag. A null context passed with has_context counts as destroyed.
        if (has_context && !guard) {
            call.cancel();
            call.begin_run();
            return;
        }
        if (call.begin_run()) fn();
    };
    // Queued even on the UI thread, so fn does not run inside post().
    if (delay_ms <= 0) {
        QMetaObject::invokeMethod(app, std::move(run), Qt::QueuedConnection);
        return call;
    }
    // Timers belong to the thread that starts them, so a delayed post first hops to the UI
    // thread and starts its timer there.
    auto arm = [delay_ms, run = std::move(run), app]() mutable {
        QTimer::singleShot(delay_ms, Qt::PreciseTimer, app, std::move(run));
    };
    if (on_ui_thread()) {
        arm();
    } else {
        QMetaObject::invokeMethod(app, std::move(arm), Qt::QueuedConnection);
    }
    return call;
}

}  // namespace

UiCall post_to_ui(std::function<void()> fn, int delay_ms) {
    return post(nullptr, false, std::move(fn), delay_ms);
}

UiCall post_to_ui(QObject* context, std::function<void()> fn, int delay_ms) {
    return post(context, true, std::move(fn), delay_ms);
}

}  // namespace jorvo
