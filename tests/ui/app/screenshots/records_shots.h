#pragma once
// Screenshots of the record list (the logged-in user's records, two kept locally added first)
// and of the review window, in Japanese and English.

#include <filesystem>

namespace jorvo {
class App;
}

namespace jorvo::shots {

// "records_ja" and "records_en" with a record chosen and the list sorted by date.
bool shoot_record_list(App& app, const std::filesystem::path& out);

// "review_ja" and "review_en": the review window on the record after a whole-game analysis
// by the staged default engine, at move 140 with two milestones and the engine's hints.
bool shoot_review(App& app, const std::filesystem::path& record, const std::filesystem::path& out);

}  // namespace jorvo::shots
