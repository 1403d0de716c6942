#pragma once
// Decoding of bytes that a child process wrote: UTF-8 with every malformed sequence replaced,
// as the engine logs and protocols read them.

#include <string>
#include <string_view>

namespace jorvo {

// Valid UTF-8 is kept as it is; each maximal malformed subpart becomes U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

// Without trailing carriage returns and line feeds.
std::string_view strip_line_end(std::string_view line);

// Without leading and trailing ASCII white space.
std::string_view trim_ascii(std::string_view text);

}  // namespace jorvo
