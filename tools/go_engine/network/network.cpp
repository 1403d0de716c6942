/*
 * Turns a model file into a ready-to-run network and computes it for batches of positions. Loading
 * goes from file bytes through decompression and parsing to a description, from which `Model`
 * builds its layers; a refusal at any stage comes back as an error string. Evaluation checks its
 * arguments, cuts the batch into parts of at most `kMaxPassBatch`, and hands each part to
 * `compute`, which runs the trunk, then the policy head, then the value head, and finishes each
 * position separately. `Model` is const once built and shared between threads, while intermediate
 * results live in a per-thread `Scratch` whose buffers are reused, so the order of steps in
 * `compute` matters.
 */
#include "network.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "model_file.h"
#include "model_reader.h"
#include "network_layers.h"
#include "output_postprocess.h"
#include "symmetry.h"

namespace jorvo::go_engine {
namespace {

// A residual block whose normalisation comes before each convolution. With `pooling` set, a side
// branch condenses the whole board into one bias vector per position, which is how distant points
// influence each other within a single block.
struct Block {
    NormLayer pre_norm;
    ConvLayer regular_conv;
    bool pooling;
    // Engaged exactly when `pooling` is true. `pool_norm` and `pool_to_bias` are
    // default-constructed otherwise, so all three may be used only behind that flag.
    std::optional<ConvLayer> pool_conv;
    NormLayer pool_norm;
    MatMulLayer pool_to_bias;
    NormLayer mid_norm;
    ConvLayer final_conv;

    Block(const ResidualBlockDesc& d, Kernels k)
        : pre_norm(d.pre_norm),
          regular_conv(d.regular_conv, k),
          pooling(d.has_pooling()),
          pool_norm(d.has_pooling() ? NormLayer(d.pool_norm) : NormLayer()),
          pool_to_bias(d.has_pooling() ? MatMulLayer(d.pool_to_bias, k) : MatMulLayer()),
          mid_norm(d.mid_norm),
          final_conv(d.final_conv, k) {
        if (pooling) pool_conv.emplace(d.pool_conv, k);
    }
};

// Adds the same learned vector to every column, with the row count taken from `bias` itself.
// `add_position_bias` differs in that it has one vector per position and spreads it over that
// position's points.
void add_bias(float* data, const std::vector<float>& bias, int columns) {
    MatrixMap(data, Eigen::Index(bias.size()), columns).colwise() +=
        Eigen::Map<const Vector>(bias.data(), Eigen::Index(bias.size()));
}

// One thread's working memory, grown to the largest batch it has computed.
struct Scratch {
    std::vector<float> input, trunk, a, b, c, pooled, small1, small2, small3;
    std::vector<float> policy, pass, value, score, ownership;
    ConvScratch conv;

    // Buffers only grow and are not cleared, so values from an earlier batch or another network
    // remain in them. Each user must write its range before reading it, and a pointer obtained
    // here is stale once the same vector grows again.
    static float* sized(std::vector<float>& v, std::size_t n) {
        if (v.size() < n) v.resize(n);
        return v.data();
    }
};

}  // namespace

struct Network::Model {
    int version;
    PostProcessDesc post_process;
    int trunk_channels;
    ConvLayer initial_conv;
    MatMulLayer initial_matmul;
    std::vector<Block> blocks;
    NormLayer tip_norm;
    // Policy head.
    ConvLayer p1_conv, g1_conv;
    NormLayer g1_norm;
    MatMulLayer g1_to_bias;
    NormLayer p1_norm;
    ConvLayer p2_conv;
    MatMulLayer g1_to_pass;
    // From version 15 the pass logit has a hidden layer: `g1_to_pass`, `pass_bias`,
    // `pass_activation`, then `pass_mul2`. Before that, `g1_to_pass` yields the pass logits
    // directly and `pass_mul2` stays default-constructed.
    bool pass_hidden;
    std::vector<float> pass_bias;
    Activation pass_activation;
    MatMulLayer pass_mul2;
    int policy_channels;
    // Value head.
    ConvLayer v1_conv;
    NormLayer v1_norm;
    MatMulLayer v2_mul;
    std::vector<float> v2_bias;
    Activation v2_activation;
    MatMulLayer v3_mul;
    std::vector<float> v3_bias;
    MatMulLayer sv3_mul;
    std::vector<float> sv3_bias;
    ConvLayer ownership_conv;

    Model(const ModelDesc& d, Kernels k)
        : version(d.version),
          post_process(d.post_process),
          trunk_channels(d.trunk.initial_conv.out),
          initial_conv(d.trunk.initial_conv, k),
          initial_matmul(d.trunk.initial_matmul, k),
          tip_norm(d.trunk.tip_norm),
          p1_conv(d.policy.p1_conv, k),
          g1_conv(d.policy.g1_conv, k),
          g1_norm(d.policy.g1_norm),
          g1_to_bias(d.policy.g1_to_bias, k),
          p1_norm(d.policy.p1_norm),
          p2_conv(d.policy.p2_conv, k),
          g1_to_pass(d.policy.g1_to_pass, k),
          pass_hidden(d.version >= 15),
          pass_bias(d.policy.pass_bias.values),
          pass_activation(d.policy.pass_activation),
          pass_mul2(d.version >= 15 ? MatMulLayer(d.policy.pass_mul2, k) : MatMulLayer()),
          policy_channels(d.policy.out_channels),
          v1_conv(d.value.v1_conv, k),
          v1_norm(d.value.v1_norm),
          v2_mul(d.value.v2_mul, k),
          v2_bias(d.value.v2_bias.values),
          v2_activation(d.value.v2_activation),
          v3_mul(d.value.v3_mul, k),
          v3_bias(d.value.v3_bias.values),
          sv3_mul(d.value.sv3_mul, k),
          sv3_bias(d.value.sv3_bias.values),
          ownership_conv(d.value.ownership_conv, k) {
        blocks.reserve(d.trunk.blocks.size());
        for (const ResidualBlockDesc& b : d.trunk.blocks) blocks.emplace_back(b, k);
    }

    // The channel count that sizes the shared buffers `a`, `b` and `c`, and, times three, the
    // pooled and small ones. A layer added to `compute` that writes into one of these must be
    // counted here, or it can write past the end.
    int widest() const {
        int w = trunk_channels;
        for (const Block& b : blocks) {
            w = std::max(w, b.regular_conv.out());
            if (b.pooling) w = std::max(w, b.pool_conv->out());
        }
        w = std::max({w, p1_conv.out(), g1_conv.out(), v1_conv.out(), v2_mul.out()});
        return w;
    }

    void compute(const NetInput* inputs, const int* symmetries, int count, NetOutput* outputs,
                 Scratch& s) const;
};

void Network::Model::compute(const NetInput* inputs, const int* symmetries, int count,
                             NetOutput* outputs, Scratch& s) const {
    // Total points in the batch, which is also the number of matrix columns: 16 positions give 16
    // * 361 = 5776.
    const int n = count * kBoardPoints;
    const std::size_t wide = std::size_t(widest()) * n;
    const std::size_t pooled_size = std::size_t(3) * widest() * count;

    // The input planes, turned by each position's symmetry, one column per point.
    float* input = Scratch::sized(s.input, std::size_t(kSpatialFeatures) * n);
    std::vector<float> globals(std::size_t(kGlobalFeatures) * count);
    for (int b = 0; b < count; ++b) {
        const NetInput& in = inputs[b];
        for (int p = 0; p < kBoardPoints; ++p) {
            // Switches from plane-major to channels-together order while turning the board. With
            // symmetry 0, point 5 of position 1 starts at (361 + 5) * 22 = 8052, and its 22
            // features follow one another.
            float* column =
                input + (std::size_t(b) * kBoardPoints + symmetric_point(symmetries[b], p)) *
                            kSpatialFeatures;
            for (int f = 0; f < kSpatialFeatures; ++f) column[f] = in.spatial[f * kBoardPoints + p];
        }
        // Global values belong to no point, so the symmetry leaves them alone.
        std::copy(in.global.begin(), in.global.end(), globals.begin() + b * kGlobalFeatures);
    }

    float* trunk = Scratch::sized(s.trunk, std::size_t(trunk_channels) * n);
    float* a = Scratch::sized(s.a, wide);
    float* b = Scratch::sized(s.b, wide);
    float* c = Scratch::sized(s.c, wide);
    float* pooled = Scratch::sized(s.pooled, pooled_size);
    float* small1 = Scratch::sized(s.small1, pooled_size);
    float* small2 = Scratch::sized(s.small2, pooled_size);

    initial_conv.apply(input, trunk, count, s.conv);
    // The global values become one vector per position, added to each of its points, so they reach
    // the trunk before the first block.
    initial_matmul.apply(globals.data(), small1, count);
    add_position_bias(trunk, small1, trunk_channels, count);

    for (const Block& block : blocks) {
        // Written to `a` rather than in place, because the untouched trunk is what the block's
        // result is added to at the end.
        block.pre_norm.apply(trunk, a, n);
        block.regular_conv.apply(a, b, count, s.conv);
        // This branch reads the same normalised `a` as `regular_conv`, so it has to run before
        // `final_conv` overwrites `a`.
        if (block.pooling) {
            block.pool_conv->apply(a, c, count, s.conv);
            block.pool_norm.apply(c, n);
            pool_mean_scaled_max(c, block.pool_conv->out(), count, pooled);
            block.pool_to_bias.apply(pooled, small1, count);
            add_position_bias(b, small1, block.regular_conv.out(), count);
        }
        block.mid_norm.apply(b, n);
        block.final_conv.apply(b, a, count, s.conv);
        MatrixMap(trunk, trunk_channels, n) += MatrixMap(a, trunk_channels, n);
    }
    // In place: from here on the trunk is only read, by both heads.
    tip_norm.apply(trunk, n);

    // Policy head.
    p1_conv.apply(trunk, a, count, s.conv);
    g1_conv.apply(trunk, b, count, s.conv);
    g1_norm.apply(b, n);
    // `pooled` serves twice, for the bias on the policy features and for the pass logits below, so
    // it must survive until the value head refills it.
    pool_mean_scaled_max(b, g1_conv.out(), count, pooled);
    g1_to_bias.apply(pooled, small1, count);
    add_position_bias(a, small1, p1_conv.out(), count);
    p1_norm.apply(a, n);
    float* policy = Scratch::sized(s.policy, std::size_t(policy_channels) * n);
    p2_conv.apply(a, policy, count, s.conv);
    float* pass = Scratch::sized(s.pass, std::size_t(policy_channels) * count);
    if (pass_hidden) {
        // `small1` can be reused because its bias has already been added to `a`.
        g1_to_pass.apply(pooled, small1, count);
        add_bias(small1, pass_bias, count);
        apply_activation(pass_activation, small1, pass_bias.size() * count);
        pass_mul2.apply(small1, pass, count);
    } else {
        g1_to_pass.apply(pooled, pass, count);
    }

    // Value head.
    v1_conv.apply(trunk, a, count, s.conv);
    // `a` now holds the value features. They feed both the pooling below and `ownership_conv` at
    // the end, so nothing in between may write to `a`.
    v1_norm.apply(a, n);
    pool_value_head(a, v1_conv.out(), count, pooled);
    v2_mul.apply(pooled, small2, count);
    add_bias(small2, v2_bias, count);
    apply_activation(v2_activation, small2, v2_bias.size() * count);
    float* value = Scratch::sized(s.value, std::size_t(3) * count);
    // `small2` is the common input of `v3_mul` and `sv3_mul` and must stay unchanged between them.
    v3_mul.apply(small2, value, count);
    add_bias(value, v3_bias, count);
    const int score_channels = sv3_mul.out();
    float* score = Scratch::sized(s.score, std::size_t(score_channels) * count);
    sv3_mul.apply(small2, score, count);
    add_bias(score, sv3_bias, count);
    // Room for one float per point, so `ownership_conv` must have a single output channel.
    float* ownership = Scratch::sized(s.ownership, n);
    ownership_conv.apply(a, ownership, count, s.conv);

    for (int i = 0; i < count; ++i) {
        RawOutput raw;
        const std::size_t base = std::size_t(i) * kBoardPoints;
        for (int p = 0; p < kBoardPoints; ++p) {
            // Input point p was stored at `symmetric_point(s, p)`, so its result is read from the
            // same place. Using the same mapping both ways turns the outputs back without needing
            // an inverse.
            const std::size_t q = base + symmetric_point(symmetries[i], p);
            // With several policy channels the first is the plain policy (the others are
            // optimistic variants and value predictions).
            raw.policy_logits[p] = policy[q * policy_channels];
            raw.ownership_logits[p] = ownership[q];
        }
        raw.policy_logits[kPassIndex] = pass[std::size_t(i) * policy_channels];
        for (int k = 0; k < 3; ++k) raw.value_logits[k] = value[i * 3 + k];
        // Models differ in how many score values they give; at most six are taken, and with fewer
        // the remaining entries are not written here.
        for (int k = 0; k < std::min(score_channels, 6); ++k)
            raw.score_values[k] = score[i * score_channels + k];
        // Gets the original input, whose legal moves are in the same untransformed order as the
        // logits just gathered.
        finish_output(raw, inputs[i], post_process, outputs[i]);
    }
}

Network::Network(std::unique_ptr<const Model> model, NetworkInfo info)
    : model_(std::move(model)), info_(std::move(info)) {}

// Defined here because destroying the `unique_ptr` needs the complete `Model`, which the header
// only declares.
Network::~Network() = default;

NetworkLoad Network::load(const std::string& path, std::optional<Kernels> kernels) {
    ModelBytes bytes = read_model_file(path);
    if (!bytes.ok) return {nullptr, bytes.error};
    return load_from_bytes(bytes.bytes, path, kernels);
}

NetworkLoad Network::load_from_bytes(std::string_view raw, std::string_view origin,
                                     std::optional<Kernels> kernels) {
    const std::string where = origin.empty() ? std::string("network") : std::string(origin);
    ModelBytes bytes = uncompress_model_bytes(raw);
    if (!bytes.ok) return {nullptr, where + ": " + bytes.error};
    ModelRead read = read_model(bytes.bytes);
    // Swapping with an empty string releases the memory at once, whereas `clear()` may keep the
    // capacity, so file text and layers need not both be held while the model is built.
    std::string().swap(bytes.bytes);  // the text is no longer needed; the weights are copied
    if (!read.model) return {nullptr, where + ": " + read.error};
    const ModelDesc& desc = *read.model;
    NetworkInfo info;
    info.name = desc.name;
    info.model_version = desc.version;
    info.blocks = static_cast<int>(desc.trunk.blocks.size());
    info.trunk_channels = desc.trunk.initial_conv.out;
    const Kernels best = best_kernels();
    // A request counts only if it ranks below the processor's best in enum order; an equal, higher
    // or absent one gives the best.
    info.kernels = kernels && static_cast<int>(*kernels) < static_cast<int>(best) ? *kernels : best;
    auto model = std::make_unique<const Model>(desc, info.kernels);
    // Plain `new` because the constructor is private and `make_shared` could not call it.
    return {std::shared_ptr<const Network>(new Network(std::move(model), std::move(info))), {}};
}

bool Network::evaluate(const NetInput* inputs, NetOutput* outputs, int count, int symmetry) const {
    if (symmetry < 0 || symmetry >= kSymmetryCount || count < 0) return false;
    // One part's worth of entries is enough, since every part uses the same symmetry: 40 inputs
    // run as 16, 16 and 8 from the same 16 entries. The check above must come first, as a negative
    // count would convert to a huge size.
    std::vector<int> symmetries(std::min(count, kMaxPassBatch), symmetry);
    for (int start = 0; start < count; start += kMaxPassBatch) {
        const int part = std::min(kMaxPassBatch, count - start);
        if (!evaluate(inputs + start, outputs + start, part, symmetries.data())) return false;
    }
    return true;
}

bool Network::evaluate(const NetInput* inputs, NetOutput* outputs, int count,
                       const int* symmetries) const {
    if (count < 0) return false;
    // All symmetries are checked before anything is computed, so a refusal leaves every output
    // untouched.
    for (int i = 0; i < count; ++i)
        if (symmetries[i] < 0 || symmetries[i] >= kSymmetryCount) return false;
    // One per thread, shared by all networks evaluated on it, so concurrent calls need no lock.
    thread_local Scratch scratch;
    for (int start = 0; start < count; start += kMaxPassBatch) {
        const int part = std::min(kMaxPassBatch, count - start);
        model_->compute(inputs + start, symmetries + start, part, outputs + start, scratch);
    }
    return true;
}

}  // namespace jorvo::go_engine
