#pragma once
// The toolkit's own texts (file dialogs, standard buttons, context menus) in the player's
// language, from the Qt translations installed on the system.

#include <string>

namespace jorvo {

// Replaces the toolkit's translation by the one for `language` ("ja", "en", "zh", "ko");
// false when none is installed for it (the toolkit then speaks English).
bool install_toolkit_translations(const std::string& language);

}  // namespace jorvo
