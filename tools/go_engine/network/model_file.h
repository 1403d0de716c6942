#pragma once
// The bytes of a network file, uncompressed: a gzipped file (KataGo's `.bin.gz`, recognised by
// its gzip signature rather than its name) is inflated, anything else is taken as it is.

#include <cstddef>
#include <string>
#include <string_view>

namespace jorvo::go_engine {

// Larger than any published KataGo network, uncompressed; a file claiming more is refused.
inline constexpr std::size_t kMaxModelBytes = std::size_t(1) << 31;

struct ModelBytes {
    bool ok = false;
    std::string bytes;  // uncompressed content, when ok
    std::string error;  // why, when not ok
};

ModelBytes read_model_file(const std::string& path);
// Inflates `raw` when it is gzip data, else returns it unchanged.
ModelBytes uncompress_model_bytes(std::string_view raw);

}  // namespace jorvo::go_engine
