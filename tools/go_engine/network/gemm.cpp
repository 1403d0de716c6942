/*
 * Multiplies column-major float matrices with vector kernels chosen at run time. best_kernels()
 * settles the instruction set once per process, and PackedMatrix rearranges the left matrix into
 * horizontal panels as tall as a kernel's block. multiply() then cuts the work into depth slices,
 * panels and groups of columns, and calls the kernel for each group's width. Packing and kernels
 * must agree on the panel height. Where the packed layout does not fit, both the constructor and
 * multiply() fall back to Eigen.
 */
#include "gemm.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace jorvo::go_engine {
namespace {

// Rows per panel: two vector registers of floats.
constexpr int kAvx512Rows = 32;
constexpr int kAvx2Rows = 16;
// Columns per step: as many as leave the accumulators in registers.
constexpr int kAvx512Cols = 12;
// Six columns need 12 accumulators, which with two registers for the panel and one for the
// broadcast value makes 15 of AVX2's 16. The AVX-512 kernel uses 24 + 3 = 27 of 32.
constexpr int kAvx2Cols = 6;
// Depth of one pass over a panel.
constexpr int kDepthSlice = 192;

// The kernels below carry their instruction set in a function attribute, so that nothing else
// in the program is compiled for it and they run only after the processor was asked.

template <int N>
__attribute__((target("avx512f"))) void avx512_block(int k_count, const float* a, const float* b,
                                                     int ldb, float* c, int ldc, bool accumulate) {
    // Each output column has two accumulators: lo for rows 0 to 15 of the panel, hi for rows 16 to
    // 31.
    __m512 lo[N], hi[N];
#pragma GCC unroll 16
    for (int j = 0; j < N; ++j) lo[j] = hi[j] = _mm512_setzero_ps();
    for (int k = 0; k < k_count; ++k) {
        const __m512 a0 = _mm512_loadu_ps(a + kAvx512Rows * k);
        const __m512 a1 = _mm512_loadu_ps(a + kAvx512Rows * k + 16);
#pragma GCC unroll 16
        for (int j = 0; j < N; ++j) {
            // Row k of column j in b scales column k of the panel, so one pass over k builds N
            // output columns together.
            const __m512 bj = _mm512_set1_ps(b[j * ldb + k]);
            lo[j] = _mm512_fmadd_ps(a0, bj, lo[j]);
            hi[j] = _mm512_fmadd_ps(a1, bj, hi[j]);
        }
    }
#pragma GCC unroll 16
    for (int j = 0; j < N; ++j) {
        float* cj = c + j * ldc;
        // c is read just in this case, so without accumulate it may hold uninitialised memory.
        if (accumulate) {
            lo[j] = _mm512_add_ps(lo[j], _mm512_loadu_ps(cj));
            hi[j] = _mm512_add_ps(hi[j], _mm512_loadu_ps(cj + 16));
        }
        _mm512_storeu_ps(cj, lo[j]);
        _mm512_storeu_ps(cj + 16, hi[j]);
    }
}

// Same scheme as avx512_block with 8-float registers: a is a packed slice of k_count columns of 16
// floats, and the result is a block of 16 rows by N columns in c. ldb and ldc are the distances in
// floats between columns.
template <int N>
__attribute__((target("avx2,fma"))) void avx2_block(int k_count, const float* a, const float* b,
                                                    int ldb, float* c, int ldc, bool accumulate) {
    __m256 lo[N], hi[N];
#pragma GCC unroll 16
    for (int j = 0; j < N; ++j) lo[j] = hi[j] = _mm256_setzero_ps();
    for (int k = 0; k < k_count; ++k) {
        const __m256 a0 = _mm256_loadu_ps(a + kAvx2Rows * k);
        const __m256 a1 = _mm256_loadu_ps(a + kAvx2Rows * k + 8);
#pragma GCC unroll 16
        for (int j = 0; j < N; ++j) {
            const __m256 bj = _mm256_broadcast_ss(b + j * ldb + k);
            lo[j] = _mm256_fmadd_ps(a0, bj, lo[j]);
            hi[j] = _mm256_fmadd_ps(a1, bj, hi[j]);
        }
    }
#pragma GCC unroll 16
    for (int j = 0; j < N; ++j) {
        float* cj = c + j * ldc;
        if (accumulate) {
            lo[j] = _mm256_add_ps(lo[j], _mm256_loadu_ps(cj));
            hi[j] = _mm256_add_ps(hi[j], _mm256_loadu_ps(cj + 8));
        }
        _mm256_storeu_ps(cj, lo[j]);
        _mm256_storeu_ps(cj + 8, hi[j]);
    }
}

using BlockFn = void (*)(int, const float*, const float*, int, float*, int, bool);

// A function template cannot be passed as a template argument, so this struct carries the kernel
// into block_table.
template <int N>
struct Avx512Block {
    static void run(int k, const float* a, const float* b, int ldb, float* c, int ldc, bool acc) {
        avx512_block<N>(k, a, b, ldb, c, ldc, acc);
    }
};
template <int N>
struct Avx2Block {
    static void run(int k, const float* a, const float* b, int ldb, float* c, int ldc, bool acc) {
        avx2_block<N>(k, a, b, ldb, c, ldc, acc);
    }
};

// Blocks of 1..Cols columns, indexed by their width.
template <template <int> class Block, int Cols>
constexpr auto block_table() {
    // Entry 0 is null so that the index equals the width: the AVX-512 table has 13 entries, for
    // widths 1 to 12. A width of 0 must not be looked up.
    return []<int... I>(std::integer_sequence<int, I...>) {
        return std::array<BlockFn, Cols + 1>{nullptr, &Block<I + 1>::run...};
    }
    (std::make_integer_sequence<int, Cols>{});
}

constexpr auto kAvx512Blocks = block_table<Avx512Block, kAvx512Cols>();
constexpr auto kAvx2Blocks = block_table<Avx2Block, kAvx2Cols>();

int panel_rows(Kernels kernels) {
    switch (kernels) {
        case Kernels::Avx512:
            return kAvx512Rows;
        case Kernels::Avx2:
            return kAvx2Rows;
        case Kernels::Eigen:
            break;
    }
    // Zero means that no packed layout exists, which sends the PackedMatrix constructor to Eigen.
    return 0;
}

Kernels detect_kernels() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return Kernels::Avx512;
    // Both are required because avx2_block is compiled for both; a processor lacking either would
    // stop on an illegal instruction.
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return Kernels::Avx2;
    return Kernels::Eigen;
}

}  // namespace

Kernels best_kernels() {
    static const Kernels chosen = [] {
        const Kernels supported = detect_kernels();
        const char* asked = std::getenv("JORVO_NETWORK_KERNELS");
        if (asked == nullptr) return supported;
        const std::string_view name(asked);
        Kernels wanted = supported;
        if (name == "eigen") wanted = Kernels::Eigen;
        if (name == "avx2") wanted = Kernels::Avx2;
        if (name == "avx512") wanted = Kernels::Avx512;
        // The environment can lower the choice but not raise it above what the processor supports.
        // The comparison uses the numeric values of the Kernels enumerators, so reordering them
        // changes the result. An unknown name leaves the detected choice.
        return static_cast<int>(wanted) < static_cast<int>(supported) ? wanted : supported;
    }();
    return chosen;
}

const char* kernels_name(Kernels kernels) {
    switch (kernels) {
        case Kernels::Avx512:
            return "avx512";
        case Kernels::Avx2:
            return "avx2";
        case Kernels::Eigen:
            break;
    }
    return "eigen";
}

// The processor must support the kernels passed in, as nothing here checks it. A row count that is
// not a multiple of the panel height selects Eigen: 48 rows do so with AVX-512, since 48 % 32 is
// 16.
PackedMatrix::PackedMatrix(const float* a, int rows, int cols, Kernels kernels)
    : rows_(rows), cols_(cols), kernels_(kernels) {
    const int height = panel_rows(kernels);
    if (height == 0 || rows % height != 0) {
        kernels_ = Kernels::Eigen;
        plain_ = ConstMatrixMap(a, rows, cols);
        return;
    }
    packed_.resize(std::size_t(rows) * cols);
    float* out = packed_.data();
    // Stores panel after panel, and within a panel column after column, so a kernel reads straight
    // ahead. With 64 rows and height 32, row 40 of column 3 lands at 32 * cols + 3 * 32 + 8.
    for (int panel = 0; panel < rows; panel += height)
        for (int k = 0; k < cols; ++k)
            for (int r = 0; r < height; ++r) *out++ = a[std::size_t(k) * rows + panel + r];
}

// b holds cols_ × n and c rows_ × n floats, both column-major without gaps. They must not overlap,
// since c is written while parts of b are still to be read.
void PackedMatrix::multiply(const float* b, int n, float* c, bool accumulate) const {
    if (kernels_ == Kernels::Eigen) {
        MatrixMap out(c, rows_, n);
        if (accumulate)
            out.noalias() += plain_ * ConstMatrixMap(b, cols_, n);
        else
            out.noalias() = plain_ * ConstMatrixMap(b, cols_, n);
        return;
    }
    const bool wide = kernels_ == Kernels::Avx512;
    const int height = wide ? kAvx512Rows : kAvx2Rows;
    const int step = wide ? kAvx512Cols : kAvx2Cols;
    const BlockFn* blocks = wide ? kAvx512Blocks.data() : kAvx2Blocks.data();
    // Long columns are taken in slices so that a panel's slice stays in the first-level cache.
    for (int k0 = 0; k0 < cols_; k0 += kDepthSlice) {
        const int depth = std::min(kDepthSlice, cols_ - k0);
        // Slices after the first must add to what the earlier ones left in c. With 400 columns the
        // slices are 192, 192 and 16 deep, and just the first may overwrite.
        const bool add = accumulate || k0 > 0;
        for (int panel = 0; panel < rows_; panel += height) {
            // Skips the whole panels above, then the columns of this panel that earlier slices
            // used.
            const float* a = packed_.data() + std::size_t(panel) * cols_ + std::size_t(k0) * height;
            // Blocks of nearly equal width: a narrow last block would wait on its loads.
            int blocks_left = (n + step - 1) / step;
            for (int j = 0; j < n; --blocks_left) {
                // Divides the remaining columns by the remaining blocks, rounding up. For n = 13
                // and step 12 there are two blocks, of widths 7 and 6 instead of 12 and 1. The
                // width stays between 1 and step, within the table.
                const int width = (n - j + blocks_left - 1) / blocks_left;
                blocks[width](depth, a, b + std::size_t(j) * cols_ + k0, cols_,
                              c + std::size_t(j) * rows_ + panel, rows_, add);
                j += width;
            }
        }
    }
}

}  // namespace jorvo::go_engine
