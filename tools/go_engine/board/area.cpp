/*
 * Works out which colour owns each point, one colour at a time. For a colour, the board is cut
 * into regions free of its stones, groups lacking two vital regions are struck out until nothing
 * changes, and the surviving groups and qualifying regions are written into a shared result.
 * calculate_independent_life_area starts from the widest such area, sets the seki regions apart
 * and counts the others per colour.
 */
#include "area.h"

#include <algorithm>
#include <cstdint>

namespace jorvo::go_engine {

namespace {

// No two regions touch, so one point taken from each gives a set without neighbours, which covers
// at most half the board rounded up. On a board of 9 points that is 5, and the formula gives 6.
constexpr int kMaxRegions = kPoints / 2 + 2;

bool adjacent_to_head(const Board& board, Loc loc, Color pla, Loc head) {
    for (int offset : kNeighbourOffsets) {
        const Loc adj = loc + offset;
        if (board.color(adj) == pla && board.head(adj) == head) return true;
    }
    return false;
}

// Benson's algorithm for one colour: marks pla's pass-alive groups and the regions they make
// safe, plus the big territories the options ask for.
void area_for_colour(const Board& board, Color pla, bool safe_big, bool unsafe_big,
                     bool multi_stone_suicide_legal, AreaMap& result) {
    const Color opp = opponent(pla);

    // Regions are maximal connected sets of empty and opponent points.
    std::array<std::int16_t, kLocCount> region_of;
    // The -1 stays on pla's stones and on the wall, which lets the elimination loop skip such
    // neighbours.
    region_of.fill(-1);
    std::array<Loc, kLocCount> region_next{};  // circular list of each region's points
    struct Region {
        Loc head;
        // The pla groups next to every point of the region that matters (every empty point,
        // or every point when suicide is legal): the region is vital to them.
        Loc vital[4];
        int vital_count;
        int internal_points;  // points touching no pla stone, counted up to 2
        bool contains_opp;
        bool borders_dead_pla;
    };
    // This storage outlives the call, so entries hold old values until a region is opened and its
    // counts and flags are reset.
    static thread_local std::array<Region, kMaxRegions> regions;
    int region_count = 0;
    std::array<Loc, kLocCount> queue;

    bool any_pla_stone = false;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const Loc seed = loc_at(x, y);
            if (region_of[seed] != -1) continue;
            if (board.color(seed) != Color::Empty) {
                any_pla_stone |= board.color(seed) == pla;
                continue;
            }
            const auto index = static_cast<std::int16_t>(region_count++);
            Region& region = regions[index];
            region.head = seed;
            region.vital_count = 0;
            region.internal_points = 0;
            region.contains_opp = false;
            region.borders_dead_pla = false;
            // The seed is empty, so a vital group has to touch it: its neighbours are the only
            // candidates and four slots are enough. The search drops repeats, because a group
            // touching the seed on two sides would otherwise get two vital regions out of one.
            for (int offset : kNeighbourOffsets) {
                const Loc adj = seed + offset;
                if (board.color(adj) != pla) continue;
                const Loc h = board.head(adj);
                if (std::find(region.vital, region.vital + region.vital_count, h) ==
                    region.vital + region.vital_count)
                    region.vital[region.vital_count++] = h;
            }

            Loc tail = seed;
            int queue_head = 0;
            int queue_tail = 0;
            queue[queue_tail++] = seed;
            region_of[seed] = index;
            while (queue_head != queue_tail) {
                const Loc loc = queue[queue_head++];
                // Each visited point strikes out the candidates it does not touch, so the list can
                // only shrink. Opponent stones take part only when multi-stone suicide is legal.
                if (region.vital_count > 0 &&
                    (multi_stone_suicide_legal || board.color(loc) == Color::Empty)) {
                    int kept = 0;
                    for (int i = 0; i < region.vital_count; ++i)
                        if (adjacent_to_head(board, loc, pla, region.vital[i]))
                            region.vital[kept++] = region.vital[i];
                    region.vital_count = kept;
                }
                // Counting stops at 2 because the only later question is whether there is more
                // than one such point.
                if (region.internal_points < 2 && !board.is_adjacent_to(loc, pla))
                    ++region.internal_points;
                if (board.color(loc) == opp) region.contains_opp = true;
                // Each point links to the one visited before it, and the seed is linked to the
                // last one at the end. Visiting A, B, C gives B to A, C to B and finally A to C, a
                // closed ring.
                region_next[loc] = tail;
                tail = loc;
                for (int offset : kNeighbourOffsets) {
                    const Loc adj = loc + offset;
                    const Color c = board.color(adj);
                    // A point is marked when it is queued, not when it is taken out, so it enters
                    // the queue once and the queue cannot overflow.
                    if ((c == Color::Empty || c == opp) && region_of[adj] == -1) {
                        queue[queue_tail++] = adj;
                        region_of[adj] = index;
                    }
                }
            }
            region_next[seed] = tail;
        }
    }

    // Every pla group with the number of regions vital to it.
    std::array<Loc, kPoints> heads;
    int head_count = 0;
    std::array<int, kLocCount> vital_count{};
    std::array<bool, kLocCount> dead{};
    // A group is listed through the one stone that is its own head.
    for (Loc loc = 0; loc < kLocCount; ++loc)
        if (board.color(loc) == pla && board.head(loc) == loc) heads[head_count++] = loc;
    for (int r = 0; r < region_count; ++r)
        for (int i = 0; i < regions[r].vital_count; ++i) ++vital_count[regions[r].vital[i]];

    // Groups with fewer than two vital regions are not pass-alive; the regions they border stop
    // counting as vital for anyone, which may doom more groups.
    bool killed = true;
    // Say group A has the vital regions r and s, and B only s. B dies, s stops counting, and A
    // drops from 2 to 1 and dies too, in the next pass if it was looked at before B.
    while (killed) {
        killed = false;
        for (int i = 0; i < head_count; ++i) {
            const Loc h = heads[i];
            if (dead[h] || vital_count[h] >= 2) continue;
            dead[h] = true;
            killed = true;
            Loc cur = h;
            do {
                for (int offset : kNeighbourOffsets) {
                    const Loc adj = cur + offset;
                    const int r = region_of[adj];
                    // The flag withdraws a region once, however many stones of dead groups touch
                    // it. A second withdrawal would take too much from groups that still have two
                    // vital regions.
                    if (r < 0 || regions[r].borders_dead_pla) continue;
                    regions[r].borders_dead_pla = true;
                    for (int k = 0; k < regions[r].vital_count; ++k)
                        --vital_count[regions[r].vital[k]];
                }
                cur = board.next_in_group(cur);
            } while (cur != h);
        }
    }

    for (int i = 0; i < head_count; ++i) {
        const Loc h = heads[i];
        if (dead[h]) continue;
        Loc cur = h;
        do {
            result[cur] = pla;
            cur = board.next_in_group(cur);
        } while (cur != h);
    }

    for (int r = 0; r < region_count; ++r) {
        const Region& region = regions[r];
        // Without a single pla stone an empty board is one region with no dead border;
        // any_pla_stone keeps it from being claimed.
        const bool alive_border = !region.borders_dead_pla && any_pla_stone;
        const bool mark = (region.internal_points <= 1 && alive_border) ||
                          (safe_big && !region.contains_opp && alive_border);
        if (mark) {
            // Writes over earlier claims, and over opponent stones inside the region, which
            // thereby count as pla's.
            Loc cur = region.head;
            do {
                result[cur] = pla;
                cur = region_next[cur];
            } while (cur != region.head);
        } else if (unsafe_big && !region.contains_opp && any_pla_stone) {
            // Only where the opponent has not already claimed the points: its pass-alive
            // territory may be exactly what these stones surround.
            Loc cur = region.head;
            do {
                if (result[cur] == Color::Empty) result[cur] = pla;
                cur = region_next[cur];
            } while (cur != region.head);
        }
    }
}

// Spreads by owner and not by stone colour, so touching stones and territory of one owner form one
// region. The marks carry over between calls; the queue is only scratch space.
void flood(const AreaMap& basic, Color owner, Loc start, std::array<bool, kLocCount>& marked,
           std::array<Loc, kLocCount>& queue) {
    int head = 0;
    int tail = 0;
    marked[start] = true;
    queue[tail++] = start;
    while (head != tail) {
        const Loc loc = queue[head++];
        for (int offset : kNeighbourOffsets) {
            const Loc adj = loc + offset;
            if (basic[adj] == owner && !marked[adj]) {
                marked[adj] = true;
                queue[tail++] = adj;
            }
        }
    }
}

}  // namespace

void calculate_area(const Board& board, const AreaOptions& options, AreaMap& result) {
    result.fill(Color::Empty);
    area_for_colour(board, Color::Black, options.safe_big_territories,
                    options.unsafe_big_territories, options.multi_stone_suicide_legal, result);
    // White comes second on the same map, so its marked regions replace what Black claimed, while
    // its unsafe ones fill only unclaimed points.
    area_for_colour(board, Color::White, options.safe_big_territories,
                    options.unsafe_big_territories, options.multi_stone_suicide_legal, result);
    if (!options.non_pass_alive_stones) return;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const Loc loc = loc_at(x, y);
            // Points already claimed are left alone, so a stone inside the other colour's area
            // stays with that colour.
            if (result[loc] == Color::Empty) result[loc] = board.color(loc);
        }
    }
}

void calculate_independent_life_area(const Board& board, bool keep_territories, bool keep_stones,
                                     bool multi_stone_suicide_legal, AreaMap& result,
                                     int& white_minus_black_regions) {
    AreaMap basic;
    calculate_area(board, AreaOptions{true, true, true, multi_stone_suicide_legal}, basic);
    result.fill(Color::Empty);
    white_minus_black_regions = 0;

    std::array<Loc, kLocCount> queue;
    // A region in seki touches a neutral empty point or holds one of its owner's stones in atari.
    std::array<bool, kLocCount> seki{};
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const Loc loc = loc_at(x, y);
            if (basic[loc] == Color::Empty || seki[loc]) continue;
            bool touches_neutral = false;
            for (int offset : kNeighbourOffsets) {
                const Loc adj = loc + offset;
                // The wall is Empty in basic as well, so the board colour must be tested too, or
                // regions along the edge would look like seki.
                if (board.color(adj) == Color::Empty && basic[adj] == Color::Empty)
                    touches_neutral = true;
            }
            const bool owner_in_atari = board.color(loc) == basic[loc] && board.liberties(loc) == 1;
            if (owner_in_atari || touches_neutral) flood(basic, basic[loc], loc, seki, queue);
        }
    }

    // Counting waits until the seki pass is complete, because the point that reveals a seki may be
    // scanned after other points of its region.
    std::array<bool, kLocCount> counted{};
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const Loc loc = loc_at(x, y);
            if (basic[loc] == Color::Empty || seki[loc] || counted[loc]) continue;
            // The flood marks the whole region, so it adds one step only: three White regions and
            // one Black give 2.
            white_minus_black_regions += basic[loc] == Color::White ? 1 : -1;
            flood(basic, basic[loc], loc, counted, queue);
        }
    }
    for (Loc loc = 0; loc < kLocCount; ++loc)
        if (counted[loc]) result[loc] = basic[loc];

    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const Loc loc = loc_at(x, y);
            if (basic[loc] == Color::Empty) continue;
            // An opponent stone inside owned area is not a stone in this sense, so
            // keep_territories keeps it together with the empty points. Regions outside seki are
            // already in the result, so this changes only those in seki.
            const bool is_stone = basic[loc] == board.color(loc);
            if ((keep_territories && !is_stone) || (keep_stones && is_stone))
                result[loc] = basic[loc];
        }
    }
}

}  // namespace jorvo::go_engine
