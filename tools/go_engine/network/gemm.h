#pragma once
// Matrix products of a fixed matrix (a layer's weights) with a batch of columns, the bulk of a
// network's work. The weights are packed once for the widest instruction set this processor
// has (AVX-512 or AVX2 with FMA, chosen at run time; Eigen on anything older), so one binary runs
// everywhere and fast where it can.

#include <vector>

#include "eigen_types.h"
#include "kernels.h"

namespace jorvo::go_engine {

class PackedMatrix {
  public:
    PackedMatrix() = default;
    // a: rows x cols, column-major.
    PackedMatrix(const float* a, int rows, int cols, Kernels kernels);
    int rows() const { return rows_; }
    int cols() const { return cols_; }
    // c (rows x n, column-major, leading dimension rows) = a * b, or += when accumulate;
    // b is cols x n, column-major with leading dimension cols.
    void multiply(const float* b, int n, float* c, bool accumulate = false) const;

  private:
    int rows_ = 0, cols_ = 0;
    Kernels kernels_ = Kernels::Eigen;
    Matrix plain_;               // for Eigen, and shapes the kernels do not take (else empty)
    std::vector<float> packed_;  // panels of kernel-height rows, each column of a panel contiguous
};

}  // namespace jorvo::go_engine
