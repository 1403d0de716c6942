#pragma once
// The computable layers of a network. Activations of a batch are column-major matrices with one
// row per channel and one column per point (position-major, then y * 19 + x): a point's channels
// are contiguous, which turns every 1x1 convolution and matrix product into one matrix product.

#include <Eigen/Core>
#include <vector>

#include "model_desc.h"
#include "net_io.h"

namespace jorvo::go_engine {

using Matrix = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::ColMajor>;
using MatrixMap = Eigen::Map<Matrix>;
using ConstMatrixMap = Eigen::Map<const Matrix>;
using Vector = Eigen::VectorXf;

// Scratch memory for a convolution's patches; grows to its largest use and stays.
struct ConvScratch {
    std::vector<float> patches;
};

class ConvLayer {
  public:
    explicit ConvLayer(const ConvDesc& desc);
    int in() const { return in_; }
    int out() const { return out_; }
    // output (out x positions*361) = convolution of input (in x positions*361), zero-padded.
    void apply(const float* input, float* output, int positions, ConvScratch& scratch) const;

  private:
    int ky_, kx_, in_, out_;
    Matrix weights_;  // out x (ky * kx * in)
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
    explicit MatMulLayer(const MatMulDesc& desc);
    int in() const { return static_cast<int>(weights_.cols()); }
    int out() const { return static_cast<int>(weights_.rows()); }
    // output (out x columns) = weights * input (in x columns)
    void apply(const float* input, float* output, int columns) const;

  private:
    Matrix weights_;  // out x in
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
