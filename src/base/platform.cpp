/*
 * Ignores its arguments and answers with false or an empty optional, so callers see each service
 * as not having happened.
 */
#include "base/platform.h"

namespace jorvo::platform {

bool set_app_user_model_id(const std::string&) {
    return false;
}

std::optional<double> process_creation_epoch() {
    return std::nullopt;
}

bool signal_named_event(const std::string&) {
    return false;
}

bool force_foreground(std::uintptr_t) {
    return false;
}

bool set_ime_halfwidth_alphanumeric(std::uintptr_t) {
    return false;
}

}  // namespace jorvo::platform
