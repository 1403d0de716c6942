#pragma once
// Percent-encoding of UTF-8 text for URLs. Letters, digits and "-._~" are never encoded.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace jorvo::net {

// Every byte outside the unreserved set is encoded, except those listed in `keep`.
// percent_encode("a/b c") == "a%2Fb%20c"; percent_encode("a/b", "/") == "a/b".
std::string percent_encode(std::string_view text, std::string_view keep = "");

// A path segment: "/" and every other reserved character encoded.
std::string encode_path_segment(std::string_view text);

// A query value in which "/" stays as it is (other reserved characters and blanks encoded).
std::string encode_query_value(std::string_view text);

// Form encoding (application/x-www-form-urlencoded): a blank becomes "+", "/" is encoded.
std::string form_encode(std::string_view text);

// "k1=v1&k2=v2" with both sides form-encoded, in the given order.
std::string form_query(const std::vector<std::pair<std::string, std::string>>& fields);

}  // namespace jorvo::net
