#pragma once
// Screenshots of the record list: the logged-in user's records (two kept locally are added
// first), in Japanese and English.

#include <filesystem>

namespace jorvo {
class App;
}

namespace jorvo::shots {

// "records_ja" and "records_en" with a record chosen and the list sorted by date.
bool shoot_record_list(App& app, const std::filesystem::path& out);

}  // namespace jorvo::shots
