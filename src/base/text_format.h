#pragma once
// Positional "{}" substitution as the text tables use it: "{}" takes the next argument, "{0}"
// names one, "{{" and "}}" stand for braces. Extra arguments are ignored.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jorvo {

// The text with its placeholders filled, or nullopt when a placeholder is malformed or asks for
// an argument that was not given.
std::optional<std::string> format_placeholders(std::string_view text,
                                               const std::vector<std::string>& args);

// How a number reads inside a text: integers as digits, floating-point values in their shortest
// exact form with at least one decimal ("6.5", "5.0").
std::string number_text(long long value);
std::string number_text(unsigned long long value);
std::string number_text(double value);

}  // namespace jorvo
