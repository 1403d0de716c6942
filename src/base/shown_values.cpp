/*
 * Recognises the fixed Japanese forms by their endings and rebuilds them from language-table texts
 * through L. number_before does the parsing: it splits a unit off the end and demands a whole
 * number in front, so near misses fall through. shown_value and shown_result then hand back the
 * input, while the clock and time texts are built from numbers.
 */
#include "base/shown_values.h"

#include <charconv>
#include <optional>
#include <variant>

#include "base/lang.h"
#include "core/result_text.h"

namespace jorvo {

namespace {

// The whole number at the start of `text` when what follows it is exactly `unit`.
std::optional<long long> number_before(std::string_view text, std::string_view unit) {
    // Sizes are in bytes, and at least one byte must precede the unit, so "目" alone is refused.
    // "10分" gives 10, but "1x分" fails below because parsing stops at the x.
    if (text.size() <= unit.size() || !text.ends_with(unit)) return std::nullopt;
    const std::string_view digits = text.substr(0, text.size() - unit.size());
    long long value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// A counted margin: "半目", "6目", "6目半".
std::optional<std::string> shown_margin(std::string_view margin) {
    // This form has no digits, so number_before could never match it.
    if (margin == "半目") return L("val_margin_half");
    if (auto n = number_before(margin, "目半")) return L("val_margin_and_half", *n);
    if (auto n = number_before(margin, "目")) return L("val_margin_whole", *n);
    return std::nullopt;
}

std::string colour_word(std::string_view japanese) {
    return japanese == WINNER_BLACK ? L("color_black") : L("color_white");
}

}  // namespace

std::string shown_value(std::string_view value) {
    if (auto n = number_before(value, "分")) return L("val_minutes", *n);
    if (auto n = number_before(value, "秒")) return L("val_seconds", *n);
    if (auto n = number_before(value, "回")) return L("val_periods", *n);
    if (auto n = number_before(value, "目半")) return L("val_komi_and_half", *n);
    if (auto n = number_before(value, "目")) return L("val_komi_whole", *n);
    return std::string(value);
}

std::string shown_clock_text(const GameClock& clock) {
    if (std::holds_alternative<ByoyomiTimer>(clock)) {
        const auto& byoyomi = std::get<ByoyomiTimer>(clock);
        if (!byoyomi.expired && byoyomi.in_byoyomi) {
            // Zero periods means there is no count to show, in line with shown_time_text, which
            // words zero as unlimited.
            if (byoyomi.byo_periods == 0) return L("clock_byoyomi", byoyomi.byo_remaining);
            return L("clock_byoyomi_periods", byoyomi.byo_remaining, byoyomi.byo_periods_left);
        }
    }
    if (is_expired(clock)) return L("clock_expired");
    return display_text(clock);
}

std::string shown_time_text(std::string_view time_control, int main_time, int byo_time,
                            int byo_periods, int fischer_increment) {
    // Rounds down for negative times too, where plain division would round toward zero: 90 gives
    // 1, -1 gives -1 and -61 gives -2. Widening before the negation keeps the smallest int from
    // overflowing.
    const long long minutes =
        main_time >= 0 ? main_time / 60 : -((-static_cast<long long>(main_time) + 59) / 60);
    if (time_control == "fischer") return L("time_text_fischer", minutes, fischer_increment);
    const std::string head = minutes <= 0 ? L("time_text_none") : L("val_minutes", minutes);
    const std::string tail =
        byo_periods == 0 ? L("time_text_unlimited") : L("val_periods", byo_periods);
    return L("time_text_byoyomi", head, byo_time, tail);
}

std::string shown_result(std::string_view result) {
    // result may lose its suffix below, so the full text is kept for returning unrecognised
    // results unchanged.
    const std::string_view original = result;
    // Japanese shows the result as it was written.
    if (get_language() == "ja") return std::string(original);
    std::string suffix;
    // Removed before the comparisons, which match whole texts, and added again in translation at
    // the end.
    if (result.ends_with(FALLBACK_SUFFIX)) {
        result.remove_suffix(FALLBACK_SUFFIX.size());
        suffix = L("result_estimate_suffix");
    }
    std::optional<std::string> shown;
    if (result == DRAW_RESULT) {
        shown = L("result_draw");
    } else if (result == "黒中押し勝ち") {
        shown = L("result_black_resign");
    } else if (result == "白中押し勝ち") {
        shown = L("result_white_resign");
    } else if (result == "黒時間切れ勝ち") {
        shown = L("result_black_timeout");
    } else if (result == "白時間切れ勝ち") {
        shown = L("result_white_timeout");
    } else if (result.ends_with("勝ち")) {
        // "白の8目半勝ち" becomes "白の8目半" here. The loop takes off the winner and then "の", which leaves
        // "8目半" for shown_margin to read as 8 and a half. "6目半勝ち" names no winner and takes the
        // margin-only text.
        std::string_view body = result.substr(0, result.size() - std::string_view("勝ち").size());
        std::string_view winner;
        for (std::string_view colour : {WINNER_BLACK, WINNER_WHITE}) {
            if (body.starts_with(colour)) {
                winner = colour;
                body.remove_prefix(colour.size());
                if (body.starts_with("の")) body.remove_prefix(std::string_view("の").size());
            }
        }
        if (auto margin = shown_margin(body)) {
            shown = winner.empty() ? L("result_margin_only", *margin)
                                   : L("result_by_margin", colour_word(winner), *margin);
        }
    }
    // Reached with nothing set when no form matched or the margin could not be read.
    if (!shown) return std::string(original);
    return *shown + suffix;
}

}  // namespace jorvo
