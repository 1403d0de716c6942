/*
 * Checks the cleaning of raw text with tables of exact results: malformed UTF-8 becomes
 * replacement characters, and line ends or surrounding blanks are cut off.
 */
#include "engine/text_decoding.h"

#include <gtest/gtest.h>

namespace jorvo {
namespace {

TEST(TextDecoding, KeepsValidUtf8AndReplacesEachMalformedPart) {
    // U+FFFD, the replacement character, as its three UTF-8 bytes.
    const std::string R = "\xEF\xBF\xBD";
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"\xE9\xBB\x92\xE3\x81\xAE", "\xE9\xBB\x92\xE3\x81\xAE"},  // 黒の
        {"a\xFF"
         "b",
         "a" + R + "b"},
        {"\xC0\xAF", R + R},                  // overlong slash: lead refused, then a stray
        {"\xED\xA0\x80", R + R + R},          // surrogate
        {"\xE6\x97", R},                      // cut short at the end
        {"\xF4\x90\x80\x80", R + R + R + R},  // past U+10FFFF
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(decode_utf8_lossy(in), out) << in;
}

TEST(TextDecoding, StripsLineEndsAndBlanks) {
    EXPECT_EQ(strip_line_end("= Q16\r\n"), "= Q16");
    // All trailing line ends go, but the blanks before them stay, unlike with trim_ascii.
    EXPECT_EQ(strip_line_end(" x \n\n"), " x ");
    EXPECT_EQ(trim_ascii("\t {\"id\":1} \r\n"), "{\"id\":1}");
    EXPECT_EQ(trim_ascii("   "), "");
}

}  // namespace
}  // namespace jorvo
