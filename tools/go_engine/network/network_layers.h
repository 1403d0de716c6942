#pragma once
// The computable layers of a network. Activations of a batch are column-major matrices with one
// row per channel and one column per point (position-major, then y * 19 + x): a point's channels
// are contiguous, which turns every 1x1 convolution and matrix product into one matrix product.

#include <optional>
#include <vector>

#include "eigen_types.h"
#include "gemm.h"
#include "model_desc.h"
#include "net_io.h"
#include "winograd_conv.h"

namespace jorvo::go_engine {

// Scratch memory of convolutions; grows to its largest use and stays.
struct ConvScratch {
    std::vector<float> patches;
    WinogradScratch winograd;
};

class ConvLayer {
  public:
    ConvLayer(const ConvDesc& desc, Kernels kernels);
    int in() const { return in_; }
    int out() const { return out_; }
    // output (out x positions*361) = convolution of input (in x positions*361), zero-padded.
    void apply(const float* input, float* output, int positions, ConvScratch& scratch) const;

  private:
    int ky_, kx_, in_, out_;
    PackedMatrix weights_;                  // out x (ky * kx * in), for sizes other than 3x3
    std::optional<WinogradConv> winograd_;  // for 3x3
};

class NormLayer {
  public:
    NormLayer() = default;
    explicit NormLayer(const NormDesc& desc);
    int channels() const { return static_cast<int>(scale_.size()); }
    // data = activation(data * scale + bias), per channel, in place over `columns` columns.
    void apply(float* data, int columns) const;
    // The same, reading `input` and writing `output`.
    void apply(const float* input, float* output, int columns) const;

  private:
    Vector scale_, bias_;
    Activation activation_ = Activation::Relu;
};

class MatMulLayer {
  public:
    MatMulLayer() = default;
    MatMulLayer(const MatMulDesc& desc, Kernels kernels);
    int in() const { return weights_.cols(); }
    int out() const { return weights_.rows(); }
    // output (out x columns) = weights * input (in x columns)
    void apply(const float* input, float* output, int columns) const;

  private:
    PackedMatrix weights_;  // out x in
};

void apply_activation(Activation activation, float* data, std::size_t count);

// KataGo's pooling for the trunk's global pooling blocks and the policy head: per channel of
// each position the mean, the mean scaled by (sqrt(area) - 14) / 10, and the maximum, written as
// rows [0, c), [c, 2c), [2c, 3c) of `pooled` (3c x positions).
void pool_mean_scaled_max(const float* input, int channels, int positions, float* pooled);
// The value head's pooling: the mean, the mean scaled by (sqrt(area) - 14) / 10, and the mean
// scaled by ((sqrt(area) - 14)^2 / 100 - 0.1).
void pool_value_head(const float* input, int channels, int positions, float* pooled);

// data (channels x positions*361) += bias (channels x positions), each position's column of
// bias added to all its points.
void add_position_bias(float* data, const float* bias, int channels, int positions);

}  // namespace jorvo::go_engine
