#pragma once
// The eight symmetries of the square board as KataGo numbers them: bit 2 transposes, bit 1
// mirrors the columns, bit 0 mirrors the rows.

namespace jorvo::go_engine {

// Where point `point` (y * 19 + x) of the board lands on the transformed board the network is
// shown. The network's output at symmetric_point(s, p) belongs to point p of the real board.
int symmetric_point(int symmetry, int point);

}  // namespace jorvo::go_engine
