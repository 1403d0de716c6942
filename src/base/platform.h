#pragma once
// Services only Windows offers. On this system they do nothing and report that they did not
// happen, so callers need no platform checks.

#include <cstdint>
#include <optional>
#include <string>

namespace jorvo::platform {

// The process's explicit application identity for task-bar pins.
bool set_app_user_model_id(const std::string& id);

// The process creation time in seconds since the Unix epoch.
std::optional<double> process_creation_epoch();

// Opens the named event a splash program created and sets it.
bool signal_named_event(const std::string& name);

// Pulls a native window in front of other programs' windows despite the foreground lock.
bool force_foreground(std::uintptr_t native_window);

// Switches the input method of a native window to half-width alphanumeric.
bool set_ime_halfwidth_alphanumeric(std::uintptr_t native_window);

}  // namespace jorvo::platform
