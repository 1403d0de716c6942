#pragma once
// The layers of a KataGo network as its file describes them, checked for consistency by the
// reader (model_reader.h) and turned into computable form by the network (network.h).
// Weights keep the file's order, which is already the column-major matrix the computation uses:
// a convolution is [out x (ky, kx, in)], a matrix multiplication [out x in].

#include <string>
#include <vector>

namespace jorvo::go_engine {

enum class Activation { Identity, Relu, Mish, Silu };

struct ConvDesc {
    std::string name;
    int ky = 0, kx = 0;  // odd kernel sizes
    int in = 0, out = 0;
    std::vector<float> weights;  // out fastest, then in, then kx, then ky
};

// Batch normalisation already merged into a per-channel scale and bias, followed by the
// activation KataGo pairs it with.
struct NormDesc {
    std::string name;
    int channels = 0;
    std::vector<float> scale, bias;
    Activation activation = Activation::Relu;
};

struct MatMulDesc {
    std::string name;
    int in = 0, out = 0;
    std::vector<float> weights;  // out fastest
};

struct BiasDesc {
    std::string name;
    int channels = 0;
    std::vector<float> values;
};

// A residual block: ordinary blocks have no pooling part (pool_conv.out == 0).
struct ResidualBlockDesc {
    std::string name;
    NormDesc pre_norm;
    ConvDesc regular_conv;
    // Global pooling blocks only: a second convolution pooled into a bias of regular_conv's output.
    ConvDesc pool_conv;
    NormDesc pool_norm;
    MatMulDesc pool_to_bias;
    NormDesc mid_norm;
    ConvDesc final_conv;

    bool has_pooling() const { return pool_conv.out > 0; }
};

struct TrunkDesc {
    ConvDesc initial_conv;
    MatMulDesc initial_matmul;  // global inputs to a per-channel bias
    std::vector<ResidualBlockDesc> blocks;
    NormDesc tip_norm;
};

struct PolicyHeadDesc {
    ConvDesc p1_conv, g1_conv;
    NormDesc g1_norm;
    MatMulDesc g1_to_bias;
    NormDesc p1_norm;
    ConvDesc p2_conv;
    MatMulDesc g1_to_pass;
    // Version 15 and later: the pass logit goes through a hidden layer.
    BiasDesc pass_bias;
    Activation pass_activation = Activation::Identity;
    MatMulDesc pass_mul2;
    int out_channels = 1;  // only the first channel is the plain policy
};

struct ValueHeadDesc {
    ConvDesc v1_conv;
    NormDesc v1_norm;
    MatMulDesc v2_mul;
    BiasDesc v2_bias;
    Activation v2_activation = Activation::Relu;
    MatMulDesc v3_mul;  // win, loss, no result
    BiasDesc v3_bias;
    MatMulDesc sv3_mul;  // score mean, score spread, lead, variance time, ...
    BiasDesc sv3_bias;
    ConvDesc ownership_conv;
};

// KataGo's scalings of the raw outputs; files before version 13 use these defaults.
struct PostProcessDesc {
    double score_mean_multiplier = 20.0;
    double score_stdev_multiplier = 20.0;
    double lead_multiplier = 20.0;
};

struct ModelDesc {
    std::string name;
    int version = 0;
    int spatial_inputs = 0;
    int global_inputs = 0;
    PostProcessDesc post_process;
    TrunkDesc trunk;
    PolicyHeadDesc policy;
    ValueHeadDesc value;
};

}  // namespace jorvo::go_engine
