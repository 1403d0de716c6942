#pragma once
// Puts the language back as it was, in memory and in the settings file, when a test that
// switches it ends. Needs the base layer (the tests that use it link it).

#include <string>

#include "base/lang.h"

namespace jorvo::testing {

class LanguageGuard {
  public:
    LanguageGuard() : saved_(get_language()) {}
    ~LanguageGuard() {
        set_language(saved_);
        _save_language_to_config(saved_);
    }
    LanguageGuard(const LanguageGuard&) = delete;
    LanguageGuard& operator=(const LanguageGuard&) = delete;

  private:
    std::string saved_;
};

}  // namespace jorvo::testing
