#pragma once
// Screenshots of the network download's windows in the current language: the question, the
// download under way, and its two kinds of end.

#include <filesystem>
#include <string>

namespace jorvo::shots {

// "network_offer_LANG", "network_download_LANG", "network_download_done_LANG" and
// "network_download_failed_LANG". False (after saying why on standard error) when a window does
// not appear.
bool shoot_network_windows(const std::string& lang, const std::filesystem::path& out);

}  // namespace jorvo::shots
