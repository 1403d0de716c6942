#pragma once
// Random keys for hashing positions: one per point and colour, per side to move and per ko point.
// They are fixed at compile time so that hashes are the same in every run.

#include <array>
#include <cstdint>

#include "stone.h"

namespace jorvo::go_engine::zobrist {

namespace detail {
constexpr std::uint64_t split_mix(std::uint64_t& state) {
    state += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}
template <std::size_t N>
constexpr std::array<std::uint64_t, N> make_keys(std::uint64_t seed) {
    std::array<std::uint64_t, N> keys{};
    std::uint64_t state = seed;
    for (auto& key : keys) key = split_mix(state);
    return keys;
}
}  // namespace detail

// stone_keys[loc * 4 + colour]; empty and wall keys are used by nobody.
inline constexpr auto stone_keys = detail::make_keys<kLocCount * 4>(0x6A6F72766F2D6273ULL);
inline constexpr auto ko_keys = detail::make_keys<kLocCount>(0x6B6F2D706F696E74ULL);
inline constexpr auto player_keys = detail::make_keys<4>(0x706C617965722D6BULL);
inline constexpr auto misc_keys = detail::make_keys<16>(0x6D6973632D6B6579ULL);

inline constexpr std::uint64_t stone(Loc loc, Color c) {
    return stone_keys[static_cast<std::size_t>(loc * 4 + static_cast<int>(c))];
}
inline constexpr std::uint64_t ko(Loc loc) {
    return ko_keys[static_cast<std::size_t>(loc)];
}
inline constexpr std::uint64_t player(Color c) {
    return player_keys[static_cast<std::size_t>(static_cast<int>(c))];
}

}  // namespace jorvo::go_engine::zobrist
