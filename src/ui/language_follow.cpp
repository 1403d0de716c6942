#include "ui/language_follow.h"

#include <QApplication>
#include <QWidget>

namespace jorvo {

namespace {

const char* const kFollowerName = "jorvo_language_follower";

// Lives as a child of the widget whose text it makes, and goes with it.
class LanguageFollower : public QObject {
  public:
    LanguageFollower(QObject* owner, std::function<void()> apply)
        : QObject(owner), apply_(std::move(apply)) {
        setObjectName(kFollowerName);
    }
    void apply() const { apply_(); }

  private:
    std::function<void()> apply_;
};

}  // namespace

void keep_in_language(QObject* owner, std::function<void()> apply) {
    if (!owner || !apply) return;
    apply();
    new LanguageFollower(owner, std::move(apply));
}

void on_language_change(QObject* owner, std::function<void()> apply) {
    if (owner && apply) new LanguageFollower(owner, std::move(apply));
}

void follow_language_change() {
    // Windows with a parent are found through it (findChildren goes into child windows too).
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (window->parentWidget()) continue;
        for (QObject* follower : window->findChildren<QObject*>(kFollowerName)) {
            if (auto* kept = dynamic_cast<LanguageFollower*>(follower)) kept->apply();
        }
    }
}

}  // namespace jorvo
