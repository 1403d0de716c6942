/*
 * Convolves batches of boards in three stages: input tiles are transformed into 36 elements each,
 * one matrix per element multiplies all tiles of a chunk together, and the products are
 * transformed back into 4x4 output tiles. The constructor takes the kernels into the same domain
 * once and picks the transform functions for the instruction set. After that apply only reads the
 * object and writes to the output and the caller's scratch, so concurrent calls need a scratch
 * each.
 */
#include "winograd_conv.h"

#include <algorithm>
#include <cstddef>

#include "net_io.h"

namespace jorvo::go_engine {
namespace {

constexpr int kTile = 6;                                               // input tile side
constexpr int kOutTile = 4;                                            // output tile side
// Rounded up: (19 + 3) / 4 = 5 tiles cover 20 lines, so the last tile of each side has one output
// line off the board.
constexpr int kTilesPerSide = (kBoardSize + kOutTile - 1) / kOutTile;  // 5
constexpr int kTilesPerBoard = kTilesPerSide * kTilesPerSide;          // 25
// Has to equal the length of weights_ in the header, which the loops index by element.
constexpr int kElements = kTile * kTile;                               // 36
// Positions transformed together: enough columns for the products, small enough for the cache.
constexpr int kChunk = 4;

// g (3 taps) -> G g (6 values).
void transform_kernel(const float* g, int stride, float* out, int out_stride) {
    // Computed in double and rounded to float at the end. The taps 1, 2, 3 give 0.25, -1, -1/3,
    // 17/24, 0.375 and 3.
    const double g0 = g[0], g1 = g[stride], g2 = g[2 * stride];
    out[0] = static_cast<float>(g0 / 4);
    out[out_stride] = static_cast<float>(-(g0 + g1 + g2) / 6);
    out[2 * out_stride] = static_cast<float>(-(g0 - g1 + g2) / 6);
    out[3 * out_stride] = static_cast<float>((g0 + 2 * g1 + 4 * g2) / 24);
    out[4 * out_stride] = static_cast<float>((g0 - 2 * g1 + 4 * g2) / 24);
    out[5 * out_stride] = static_cast<float>(g2);
}

}  // namespace

// The transforms once per instruction set, each in its own namespace.
namespace transforms_generic {
namespace {
#include "winograd_transforms.inc"
}  // namespace
}  // namespace transforms_generic

#pragma GCC push_options
#pragma GCC target("avx2,fma")
namespace transforms_avx2 {
namespace {
#include "winograd_transforms.inc"
}  // namespace
}  // namespace transforms_avx2
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx512f")
namespace transforms_avx512 {
namespace {
#include "winograd_transforms.inc"
}  // namespace
}  // namespace transforms_avx512
#pragma GCC pop_options

namespace {

using InputTransform = void (*)(const float* const*, float*, float*, std::size_t, int);
using OutputTransform = void (*)(const float*, std::size_t, float*, float* const*, int);

// The AVX variants are built whatever the rest of the program targets, so `kernels` has to name a
// set the processor can run; calling another one would stop on an illegal instruction.
InputTransform input_transform_for(Kernels kernels) {
    switch (kernels) {
        case Kernels::Avx512:
            return transforms_avx512::input_transform;
        case Kernels::Avx2:
            return transforms_avx2::input_transform;
        case Kernels::Eigen:
            break;
    }
    return transforms_generic::input_transform;
}

OutputTransform output_transform_for(Kernels kernels) {
    switch (kernels) {
        case Kernels::Avx512:
            return transforms_avx512::output_transform;
        case Kernels::Avx2:
            return transforms_avx2::output_transform;
        case Kernels::Eigen:
            break;
    }
    return transforms_generic::output_transform;
}

}  // namespace

WinogradConv::WinogradConv(const ConvDesc& desc, Kernels kernels)
    : in_(desc.in),
      out_(desc.out),
      input_transform_(input_transform_for(kernels)),
      output_transform_(output_transform_for(kernels)) {
    // U = G g G^T for every (out, in) pair, gathered per tile element as an out x in matrix.
    std::vector<float> u(std::size_t(kElements) * out_ * in_);
    for (int o = 0; o < out_; ++o) {
        for (int i = 0; i < in_; ++i) {
            float g[9];
            // Weights are stored with the output channel fastest, then input channel, kernel
            // column and kernel row. With in = 2 and out = 4, tap (1, 2) from input 1 to output 3
            // is at (5 * 2 + 1) * 4 + 3 = 47.
            for (int ty = 0; ty < 3; ++ty)
                for (int tx = 0; tx < 3; ++tx)
                    g[ty * 3 + tx] = desc.weights[(std::size_t(ty * 3 + tx) * in_ + i) * out_ + o];
            float rows[kTile * 3];  // G g: 6 x 3
            // Stride 3 walks down the columns of g, turning 3 rows into 6; the next pass uses
            // stride 1 to widen each of those rows from 3 to 6.
            for (int tx = 0; tx < 3; ++tx) transform_kernel(g + tx, 3, rows + tx, 3);
            float full[kElements];  // (G g) G^T: 6 x 6
            for (int r = 0; r < kTile; ++r) transform_kernel(rows + r * 3, 1, full + r * kTile, 1);
            // The output channel varies fastest here too, which makes the slice starting at e *
            // out * in a column-major out x in matrix.
            for (int e = 0; e < kElements; ++e) u[(std::size_t(e) * in_ + i) * out_ + o] = full[e];
        }
    }
    for (int e = 0; e < kElements; ++e)
        weights_[e] = PackedMatrix(u.data() + std::size_t(e) * out_ * in_, out_, in_, kernels);
}

void WinogradConv::apply(const float* input, float* output, int positions,
                         WinogradScratch& scratch) const {
    // Sized for the largest chunk of this call: 6 positions run as chunks of 4 and 2, so 100 tiles
    // are enough.
    const int max_tiles = kTilesPerBoard * std::min(positions, kChunk);
    const int widest = std::max(in_, out_);
    scratch.transformed_input.resize(std::size_t(kElements) * max_tiles * in_);
    scratch.transformed_output.resize(std::size_t(kElements) * max_tiles * out_);
    // Tile scratch, zeros for points off the board, and a place for each output off the board.
    scratch.tile.assign(std::size_t(kElements + 1 + kOutTile * kOutTile) * widest, 0.0f);
    float* v = scratch.transformed_input.data();
    float* m = scratch.transformed_output.data();
    float* t = scratch.tile.data();
    // The tile buffer holds 36 * widest floats of transform scratch, then one zero point, then 16
    // sink points. A transform that wrote past its 36 * widest would spoil the zeros that later
    // tiles read as padding.
    const float* zeros = t + std::size_t(kElements) * widest;
    float* sink = t + std::size_t(kElements + 1) * widest;

    for (int first = 0; first < positions; first += kChunk) {
        const int count = std::min(kChunk, positions - first);
        const int tiles = count * kTilesPerBoard;
        // Strides follow this chunk's own tile count, so a shorter last chunk is packed densely
        // and each element is still one contiguous matrix.
        const std::size_t v_stride = std::size_t(tiles) * in_;  // between tile elements
        const std::size_t m_stride = std::size_t(tiles) * out_;
        for (int b = 0; b < count; ++b) {
            const float* board = input + std::size_t(first + b) * kBoardPoints * in_;
            for (int tile = 0; tile < kTilesPerBoard; ++tile) {
                // An input tile starts one line before its output tile, as a 3x3 kernel reaches
                // one point each way. Tile row 0 reads lines -1 to 4 for outputs 0 to 3, and tile
                // row 4 reads 15 to 20, of which 19 and 20 are padding.
                const int y0 = (tile / kTilesPerSide) * kOutTile - 1;
                const int x0 = (tile % kTilesPerSide) * kOutTile - 1;
                const float* d[kElements];
                for (int r = 0; r < kTile; ++r) {
                    for (int s = 0; s < kTile; ++s) {
                        const int y = y0 + r, x = x0 + s;
                        const bool on_board = y >= 0 && y < kBoardSize && x >= 0 && x < kBoardSize;
                        d[r * kTile + s] =
                            on_board ? board + std::size_t(y * kBoardSize + x) * in_ : zeros;
                    }
                }
                input_transform_(d, t, v + std::size_t(b * kTilesPerBoard + tile) * in_, v_stride,
                                 in_);
            }
        }
        // Each product is (out x in) * (in x tiles). It can run only once every tile of the chunk
        // is transformed, because one element's matrix has a column from each tile.
        for (int e = 0; e < kElements; ++e)
            weights_[e].multiply(v + e * v_stride, tiles, m + e * m_stride);
        for (int b = 0; b < count; ++b) {
            float* board = output + std::size_t(first + b) * kBoardPoints * out_;
            for (int tile = 0; tile < kTilesPerBoard; ++tile) {
                const int y0 = (tile / kTilesPerSide) * kOutTile;
                const int x0 = (tile % kTilesPerSide) * kOutTile;
                float* y[kOutTile * kOutTile];
                for (int r = 0; r < kOutTile; ++r) {
                    for (int s = 0; s < kOutTile; ++s) {
                        // Output tiles start at 0 or later, so only the far edges need a test.
                        // Points beyond them get a sink slot each, which lets the transform write
                        // all 16 outputs without branching.
                        const bool on_board = y0 + r < kBoardSize && x0 + s < kBoardSize;
                        y[r * kOutTile + s] =
                            on_board ? board + std::size_t((y0 + r) * kBoardSize + x0 + s) * out_
                                     : sink + std::size_t(r * kOutTile + s) * widest;
                    }
                }
                output_transform_(m + std::size_t(b * kTilesPerBoard + tile) * out_, m_stride, t, y,
                                  out_);
            }
        }
    }
}

}  // namespace jorvo::go_engine
