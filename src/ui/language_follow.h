#pragma once
// Texts that follow a language change while their window stays open: a widget's text is made
// by a function that runs at once and again whenever the language changes, so every open window
// shows the new language without being opened again.

#include <QObject>
#include <functional>

namespace jorvo {

// Runs `apply` now and after every language change, for as long as `owner` lives.
void keep_in_language(QObject* owner, std::function<void()> apply);
// Runs `apply` after every language change (not now), for as long as `owner` lives.
void on_language_change(QObject* owner, std::function<void()> apply);

// Runs every kept function of every window, in the order they were made.
void follow_language_change();

}  // namespace jorvo
