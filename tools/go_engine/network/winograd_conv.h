#pragma once
// 3x3 convolutions of a 19x19 board by Winograd's minimal filtering F(4x4, 3x3): the board is
// cut into 5x5 tiles of 4x4 outputs, each read as a 6x6 input tile; in the transformed domain a
// convolution is 36 independent matrix products with 4 times fewer multiplications than the
// direct convolution. Numerically it stays within float rounding of the direct form.

#include <array>
#include <cstddef>
#include <vector>

#include "gemm.h"
#include "model_desc.h"

namespace jorvo::go_engine {

struct WinogradScratch {
    std::vector<float> transformed_input, transformed_output, tile;
};

class WinogradConv {
  public:
    WinogradConv(const ConvDesc& desc, Kernels kernels);  // desc.ky == desc.kx == 3
    int in() const { return in_; }
    int out() const { return out_; }
    // output (out x positions*361) = convolution of input (in x positions*361), zero-padded.
    void apply(const float* input, float* output, int positions, WinogradScratch& scratch) const;

  private:
    int in_, out_;
    std::array<PackedMatrix, 36> weights_;  // per transformed tile element: out x in
    void (*input_transform_)(const float* const*, float*, float*, std::size_t, int);
    void (*output_transform_)(const float*, std::size_t, float*, float* const*, int);
};

}  // namespace jorvo::go_engine
