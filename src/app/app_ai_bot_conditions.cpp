// App: the time control the user wants AI robots to offer, kept per user in the settings store,
// sent to the server once per session and after every change, and its window.

#include <QMainWindow>

#include "app/app.h"
#include "base/lang.h"
#include "base/log.h"
#include "net/cloud_messages.h"
#include "store/window_settings.h"
#include "ui/dialogs/bot_settings_dialog.h"
#include "ui/widgets/message_box.h"

namespace jorvo {

namespace cloud = net::cloud;

namespace {

// Keeps the main time, byoyomi time and number of periods the user wants from robots, and tells
// the server about them. The window's texts are stored as they are shown, under keys that carry
// the user's handle, and are read back with the plain keys as fallback. After saving, the window
// has the conditions sent; sending reads the store again and turns the texts into seconds and
// counts. Without a settings store neither the window nor the sending does anything.
auto log() {
    return logging::channel("app.session");
}

// A stored value as the lists show it: a bare whole number gets its unit.
std::string shown_text(const nlohmann::json& value, const char* unit, const char* fallback) {
    // With the unit 分 the integer 15 and the string "15" both become "15分". Texts such as
    // "Fischer" or "∞" pass unchanged; null or an empty string gives the fallback.
    if (value.is_number_integer()) return std::to_string(value.get<long long>()) + unit;
    if (!value.is_string()) return fallback;
    const std::string text = value.get<std::string>();
    if (text.empty()) return fallback;
    if (text.find_first_not_of("0123456789") == std::string::npos) return text + unit;
    return text;
}

}  // namespace

// For the handle abc the first key is bot_main_time__abc. Without a user the keys are the plain
// ones.
App::BotSettingKeys App::_bot_setting_keys() const {
    const std::string handle = current_user ? current_user->handle_name : std::string();
    const std::string suffix = handle.empty() ? std::string() : "__" + handle;
    return {"bot_main_time" + suffix, "bot_byo_time" + suffix, "bot_byo_periods" + suffix};
}

namespace {

// The per-user value, else the plain key's, else null.
nlohmann::json stored_condition(const WindowSettings& settings, const std::string& key,
                                const std::string& plain_key) {
    if (key != plain_key) {
        nlohmann::json value = settings.load(key);
        if (!value.is_null()) return value;
    }
    return settings.load(plain_key);
}

}  // namespace

// Reads "15分" and "15" as 15 and "∞" as 0; an integer comes back as it is. Other input gives
// nullopt, for which the caller puts in its own default.
std::optional<int> App::_parse_bot_time_value(const nlohmann::json& value,
                                              const std::string& suffix) {
    std::string text;
    if (value.is_string()) {
        text = value.get<std::string>();
    } else if (value.is_number_integer()) {
        return value.get<int>();
    } else {
        return std::nullopt;
    }
    if (text == "∞") return 0;
    if (text.size() >= suffix.size() &&
        text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0) {
        text.resize(text.size() - suffix.size());
    }
    // At most six digits keep std::stoi within the range of int: the largest value is 999999.
    if (text.empty() || text.size() > 6 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    return std::stoi(text);
}

void App::_send_bot_conditions_to_server() {
    if (!cloud_connected() || !_ws) return;
    const BotSettingKeys keys = _bot_setting_keys();
    MatchSettings conditions;
    const nlohmann::json main_time = stored_condition(*_ws, keys.main_time, "bot_main_time");
    // Fischer is chosen through the main time's text and takes no byoyomi values, so those fields
    // stay as MatchSettings sets them up.
    if (main_time == "Fischer") {
        conditions.time_control = "fischer";
    } else {
        conditions.time_control = "byoyomi";
        // Minutes become seconds: "15分" gives 15 * 60 = 900, a missing or unreadable value 10 * 60
        // = 600, and "∞" gives 0.
        conditions.main_time = _parse_bot_time_value(main_time, "分").value_or(10) * 60;
        conditions.byo_time =
            _parse_bot_time_value(stored_condition(*_ws, keys.byo_time, "bot_byo_time"), "秒")
                .value_or(30);
        conditions.byo_periods =
            _parse_bot_time_value(stored_condition(*_ws, keys.byo_periods, "bot_byo_periods"), "回")
                .value_or(5);
    }
    send_cloud_message(cloud::set_bot_conditions(conditions));
}

void App::_show_ai_bot_settings() {
    if (!_ws) return;
    const BotSettingKeys keys = _bot_setting_keys();
    BotTimeTexts initial;
    initial.main_time =
        shown_text(stored_condition(*_ws, keys.main_time, "bot_main_time"), "分", "10分");
    initial.byo_time =
        shown_text(stored_condition(*_ws, keys.byo_time, "bot_byo_time"), "秒", "30秒");
    initial.byo_periods =
        shown_text(stored_condition(*_ws, keys.byo_periods, "bot_byo_periods"), "回", "5回");
    auto* dialog = new BotSettingsDialog(root, initial, [this, keys](const BotTimeTexts& texts) {
        // The keys were fixed when the window opened, so the texts are stored for the user it was
        // opened for. If one save throws, those before it stay stored and those after it are
        // skipped.
        try {
            _ws->save(keys.main_time, texts.main_time);
            _ws->save(keys.byo_time, texts.byo_time);
            _ws->save(keys.byo_periods, texts.byo_periods);
        } catch (const std::exception& e) {
            log()->warn("Robot conditions not saved: {}", e.what());
        }
        _send_bot_conditions_to_server();
        show_info(root, QString::fromStdString(L("ai_bot_settings_title")),
                  QString::fromStdString(L("ai_bot_saved")));
    });
    dialog->show();
}

}  // namespace jorvo
