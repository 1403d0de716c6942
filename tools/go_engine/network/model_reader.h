#pragma once
// Parses KataGo's binary network format (the uncompressed content of a `.bin`/`.bin.gz` file):
// whitespace-separated header words and numbers, with every weight array stored as "@BIN@"
// followed by little-endian 32-bit floats. Every count is bounded and checked against the bytes
// left, so a damaged or foreign file is refused with a message rather than read past its end.

#include <optional>
#include <string>
#include <string_view>

#include "model_desc.h"

namespace jorvo::go_engine {

// The model versions read here: those whose inputs are KataGo's input version 7 (22 planes and
// 19 global values) and whose layers are convolutions, batch norms and matrix products.
inline constexpr int kOldestModelVersion = 8;
inline constexpr int kNewestModelVersion = 17;

struct ModelRead {
    std::optional<ModelDesc> model;
    std::string error;  // why, when model is empty
};

ModelRead read_model(std::string_view content);

}  // namespace jorvo::go_engine
