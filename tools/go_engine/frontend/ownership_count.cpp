/*
 * Turns per-point ownership estimates, positive for Black, into an area count with dead stones, an
 * owner per point and Black's lead. Groups the estimate gives to the opponent are marked dead and
 * lifted first; then living stones and empty regions are counted. That order matters, because the
 * points of lifted stones merge into the empty regions around them.
 */
#include "ownership_count.h"

#include <cmath>

namespace jorvo::go_engine {

namespace {

// The comparison below is strict, so an estimate of exactly 0.5 already counts as clear.
constexpr double kClearlyOwned = 0.5;

// Neighbours of a point inside the 19x19 grid, -1 past an edge.
std::array<int, 4> neighbours(int point) {
    // Points are numbered row by row. For point 18, the end of the first row, x is 18 and y is 0:
    // left is 17, below is 37, and right is -1 instead of wrapping to 19.
    const int x = point % kSide;
    const int y = point / kSide;
    return {y > 0 ? point - kSide : -1, x > 0 ? point - 1 : -1, x + 1 < kSide ? point + 1 : -1,
            y + 1 < kSide ? point + kSide : -1};
}

// The points of the connected set of `point` whose colour is `color` on `stones`.
std::vector<int> connected(const std::array<Color, kPoints>& stones, int point, Color color,
                           std::vector<bool>& seen) {
    // found is both the result and the work queue. It is walked by index because push_back may
    // reallocate it, and marking points as they are queued stops any from entering twice.
    std::vector<int> found{point};
    seen[static_cast<std::size_t>(point)] = true;
    for (std::size_t i = 0; i < found.size(); ++i) {
        for (int n : neighbours(found[i])) {
            if (n < 0 || seen[static_cast<std::size_t>(n)] ||
                stones[static_cast<std::size_t>(n)] != color) {
                continue;
            }
            seen[static_cast<std::size_t>(n)] = true;
            found.push_back(n);
        }
    }
    return found;
}

}  // namespace

OwnershipCount count_from_ownership(const Position& position,
                                    const std::array<float, kPoints>& ownership_black) {
    OwnershipCount count;
    std::array<Color, kPoints> stones{};
    for (int p = 0; p < kPoints; ++p) stones[static_cast<std::size_t>(p)] = position.stone(p);

    // A group is dead when, on average over its stones, the search gives them to the opponent.
    std::vector<bool> seen(kPoints, false);
    for (int p = 0; p < kPoints; ++p) {
        const Color color = stones[static_cast<std::size_t>(p)];
        if (color == Color::Empty || seen[static_cast<std::size_t>(p)]) continue;
        const auto group = connected(stones, p, color, seen);
        // The sum has the same sign as the average, so no division is needed. A white pair at 0.7
        // and -0.2 sums to 0.5, negated to -0.5, and is dead; a sum of zero leaves the group
        // alive.
        double own = 0;
        for (int q : group) own += ownership_black[static_cast<std::size_t>(q)];
        if (color == Color::White) own = -own;
        if (own >= 0) continue;
        for (int q : group) count.dead[static_cast<std::size_t>(q)] = true;
    }
    std::array<Color, kPoints> alive = stones;
    for (int p = 0; p < kPoints; ++p) {
        if (count.dead[static_cast<std::size_t>(p)])
            alive[static_cast<std::size_t>(p)] = Color::Empty;
    }

    double black = 0;
    double white = 0;
    // The first pass marked every stone, dead ones included. Without this reset, the points they
    // freed would be skipped as already visited.
    std::fill(seen.begin(), seen.end(), false);
    for (int p = 0; p < kPoints; ++p) {
        const Color color = alive[static_cast<std::size_t>(p)];
        if (color != Color::Empty) {
            (color == Color::Black ? black : white) += 1;
            count.ownership[static_cast<std::size_t>(p)] = color == Color::Black ? 1 : -1;
            continue;
        }
        if (seen[static_cast<std::size_t>(p)]) continue;
        const auto region = connected(alive, p, Color::Empty, seen);
        bool touches_black = false;
        bool touches_white = false;
        for (int q : region) {
            for (int n : neighbours(q)) {
                if (n < 0) continue;
                touches_black |= alive[static_cast<std::size_t>(n)] == Color::Black;
                touches_white |= alive[static_cast<std::size_t>(n)] == Color::White;
            }
        }
        // Equal flags mean the region touches both colours or, with no living stone beside it,
        // neither. Here 0.8 gives a point to Black, -0.6 to White, and -0.3 to nobody.
        if (touches_black == touches_white) {
            // Unsettled (a game counted before it ended): each point goes where the search
            // clearly puts it; dame and the liberties of a seki stay nobody's.
            for (int q : region) {
                const double own = ownership_black[static_cast<std::size_t>(q)];
                if (std::abs(own) < kClearlyOwned) continue;
                count.ownership[static_cast<std::size_t>(q)] = own > 0 ? 1 : -1;
                (own > 0 ? black : white) += 1;
            }
            continue;
        }
        // A region bordered by one colour goes to it whole, including points freed by dead stones,
        // whatever the estimate says of single points.
        const double owner = touches_black ? 1 : -1;
        for (int q : region) count.ownership[static_cast<std::size_t>(q)] = owner;
        (touches_black ? black : white) += static_cast<double>(region.size());
    }
    // Points left to nobody add to neither side. With 184 for Black, 177 for White and a self_komi
    // of 7.5, the lead is -0.5, a narrow win for White.
    count.lead_black = black - white - position.self_komi(Color::White);
    return count;
}

}  // namespace jorvo::go_engine
