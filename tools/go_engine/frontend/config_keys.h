#pragma once
// Which configuration keys KataGo reads in each mode. A key outside its mode's list is one that
// KataGo would not use either, so it earns the same "Unused key" warning here; a listed key with
// no GNU Go equivalent is accepted silently, as KataGo accepts it.

#include <string>

#include "engine_config.h"

namespace jorvo::go_engine {

enum class EngineMode { Gtp, Analysis };

bool is_known_key(EngineMode mode, const std::string& key);

// True for the human-style keys that need a human model (every humanSL key except the
// profile itself, which is harmless without one).
bool needs_human_model(const std::string& key);

// Marks every key of the mode's list as used, so that unused_keys() is left with the unknown.
void mark_known_keys_used(EngineMode mode, const EngineConfig& config);

}  // namespace jorvo::go_engine
