/*
 * Computes the building blocks of the network on plain float arrays: convolutions, normalisation
 * with activation, matrix products, board pooling and per-position biases. Data is laid out with a
 * point's channels together, then the 361 points of a position, then the positions, so a whole
 * batch can be treated as one matrix with a column per point. Pooling reduces that to one column
 * per position, and `add_position_bias` spreads such columns back over the points.
 */
#include "network_layers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace jorvo::go_engine {

// 3x3 kernels go to the Winograd form and leave `weights_` unset. Any other size becomes a matrix
// with one row per output channel and one column per tap and input channel.
ConvLayer::ConvLayer(const ConvDesc& desc, Kernels kernels)
    : ky_(desc.ky), kx_(desc.kx), in_(desc.in), out_(desc.out) {
    if (ky_ == 3 && kx_ == 3)
        winograd_.emplace(desc, kernels);
    else
        weights_ = PackedMatrix(desc.weights.data(), out_, ky_ * kx_ * in_, kernels);
}

void ConvLayer::apply(const float* input, float* output, int positions,
                      ConvScratch& scratch) const {
    if (winograd_) {
        winograd_->apply(input, output, positions, scratch.winograd);
        return;
    }
    // A 1x1 patch is just the point's own column, so the whole batch is multiplied at once without
    // copying.
    if (ky_ == 1 && kx_ == 1) {
        weights_.multiply(input, positions * kBoardPoints, output);
        return;
    }
    // One position at a time: its patches (every tap's input channels for each point, zero off
    // the board) times the weights.
    const int taps = ky_ * kx_;
    // A 5x5 kernel on 22 channels gives 25 * 22 = 550 rows per point.
    const std::size_t rows = std::size_t(taps) * in_;
    scratch.patches.resize(rows * kBoardPoints);
    float* patches = scratch.patches.data();
    // Centres the kernel for odd sizes: 5 / 2 = 2, so taps reach from -2 to +2.
    const int half_y = ky_ / 2, half_x = kx_ / 2;
    for (int b = 0; b < positions; ++b) {
        const float* board = input + std::size_t(b) * kBoardPoints * in_;
        for (int y = 0; y < kBoardSize; ++y) {
            for (int x = 0; x < kBoardSize; ++x) {
                float* column = patches + rows * (y * kBoardSize + x);
                for (int ty = 0; ty < ky_; ++ty) {
                    const int sy = y + ty - half_y;
                    for (int tx = 0; tx < kx_; ++tx) {
                        const int sx = x + tx - half_x;
                        // The tap order, row by row with channels innermost, must match the column
                        // order of the weights.
                        float* dst = column + std::size_t(ty * kx_ + tx) * in_;
                        // The zeros have to be written each time, because `patches` still holds
                        // the previous position's values.
                        if (sy < 0 || sy >= kBoardSize || sx < 0 || sx >= kBoardSize)
                            std::memset(dst, 0, sizeof(float) * in_);
                        else
                            std::memcpy(dst, board + std::size_t(sy * kBoardSize + sx) * in_,
                                        sizeof(float) * in_);
                    }
                }
            }
        }
        weights_.multiply(patches, kBoardPoints, output + std::size_t(b) * kBoardPoints * out_);
    }
}

NormLayer::NormLayer(const NormDesc& desc)
    : scale_(Eigen::Map<const Vector>(desc.scale.data(), desc.channels)),
      bias_(Eigen::Map<const Vector>(desc.bias.data(), desc.channels)),
      activation_(desc.activation) {}

// Works in place because each value depends only on itself and its channel's scale and bias.
void NormLayer::apply(float* data, int columns) const {
    apply(data, data, columns);
}

void NormLayer::apply(const float* input, float* output, int columns) const {
    const Eigen::Index c = scale_.size();
    MatrixMap out(output, c, columns);
    out = (ConstMatrixMap(input, c, columns).array().colwise() * scale_.array()).colwise() +
          bias_.array();
    apply_activation(activation_, output, std::size_t(c) * columns);
}

MatMulLayer::MatMulLayer(const MatMulDesc& desc, Kernels kernels)
    : weights_(desc.weights.data(), desc.out, desc.in, kernels) {}

void MatMulLayer::apply(const float* input, float* output, int columns) const {
    weights_.multiply(input, columns, output);
}

void apply_activation(Activation activation, float* data, std::size_t count) {
    switch (activation) {
        case Activation::Identity:
            return;
        case Activation::Relu:
            for (std::size_t i = 0; i < count; ++i) data[i] = std::max(data[i], 0.0f);
            return;
        case Activation::Mish:
            for (std::size_t i = 0; i < count; ++i) {
                const float x = data[i];
                // Above 20, log(1 + e^x) equals x to float precision, and the shortcut keeps `exp`
                // from overflowing to infinity for large x.
                const float softplus = x > 20.0f ? x : std::log1p(std::exp(x));
                data[i] = x * std::tanh(softplus);
            }
            return;
        case Activation::Silu:
            // This is x times the sigmoid of x. For very negative x the exponential becomes
            // infinite and the quotient goes to zero, not NaN.
            for (std::size_t i = 0; i < count; ++i) data[i] = data[i] / (1.0f + std::exp(-data[i]));
            return;
    }
}

namespace {

// (sqrt(area) - 14) / 10 and its square's companion, for a full 19x19 board.
const float kSqrtArea = std::sqrt(float(kBoardPoints));

}  // namespace

// Stacks three statistics per channel into one column of 3 * channels: all means, then scaled
// means, then maxima. The matrix that follows depends on this order.
void pool_mean_scaled_max(const float* input, int channels, int positions, float* pooled) {
    for (int b = 0; b < positions; ++b) {
        ConstMatrixMap board(input + std::size_t(b) * kBoardPoints * channels, channels,
                             kBoardPoints);
        float* column = pooled + std::size_t(b) * 3 * channels;
        Eigen::Map<Vector> mean(column, channels);
        Eigen::Map<Vector> scaled(column + channels, channels);
        Eigen::Map<Vector> max(column + 2 * channels, channels);
        mean = board.rowwise().sum() / float(kBoardPoints);
        // The square root of 361 is 19, so the factor is (19 - 14) * 0.1 = 0.5.
        scaled = mean * ((kSqrtArea - 14.0f) * 0.1f);
        max = board.rowwise().maxCoeff();
    }
}

// Like the pooling above, but the last third is another multiple of the mean instead of the
// maximum. With d = 5 the factors are 0.5 and 25 * 0.01 - 0.1 = 0.15, so a mean of 2 gives 2, 1
// and 0.3.
void pool_value_head(const float* input, int channels, int positions, float* pooled) {
    for (int b = 0; b < positions; ++b) {
        ConstMatrixMap board(input + std::size_t(b) * kBoardPoints * channels, channels,
                             kBoardPoints);
        float* column = pooled + std::size_t(b) * 3 * channels;
        Eigen::Map<Vector> mean(column, channels);
        Eigen::Map<Vector> scaled(column + channels, channels);
        Eigen::Map<Vector> squared(column + 2 * channels, channels);
        mean = board.rowwise().sum() / float(kBoardPoints);
        const float d = kSqrtArea - 14.0f;
        scaled = mean * (d * 0.1f);
        squared = mean * (d * d * 0.01f - 0.1f);
    }
}

// `bias` holds `channels` values per position, and position b's vector is added to all 361 of its
// columns.
void add_position_bias(float* data, const float* bias, int channels, int positions) {
    for (int b = 0; b < positions; ++b) {
        MatrixMap board(data + std::size_t(b) * kBoardPoints * channels, channels, kBoardPoints);
        board.colwise() += Eigen::Map<const Vector>(bias + std::size_t(b) * channels, channels);
    }
}

}  // namespace jorvo::go_engine
