#pragma once
// Screenshots of the updater's two windows: the prompt (with the note of a large update) and
// the progress window during unpacking.

#include <filesystem>
#include <string>

namespace jorvo::shots {

// "update_prompt_LANG" and "update_progress_LANG". False (after saying why on standard error)
// when a window does not appear.
bool shoot_update_windows(const std::string& lang, const std::filesystem::path& out);

}  // namespace jorvo::shots
