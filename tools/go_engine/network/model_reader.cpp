/*
 * Parses a network file in one forward pass over text words and blocks of raw floats. Parser keeps
 * the read position and knows only words, numbers and float blocks; ModelParser calls it in the
 * order the layers are stored and uses the file's version to decide which optional fields exist.
 * Nothing is searched for, so a field left out or read twice shifts everything after it. Each part
 * checks that its own layers fit together, then model() checks the parts against each other.
 * Format problems are thrown as FormatError, which read_model turns into a returned message.
 */
#include "model_reader.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "net_io.h"

namespace jorvo::go_engine {
namespace {

// Bounds far above any published network, low enough that no product of them overflows or asks
// for absurd memory before the bytes left are checked.
constexpr int kMaxChannels = 16384;
// With these limits the largest convolution has 15 * 15 * 16384 * 16384 weights, about 6e10, which
// fits a 64-bit size.
constexpr int kMaxKernel = 15;
constexpr int kMaxBlocks = 1024;
constexpr std::size_t kMaxWordLength = 256;

// Thrown inside this file only; read_model turns it into its error text.
struct FormatError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Being noreturn lets activation() end in a call to it without returning a value.
[[noreturn]] void fail(const std::string& what) {
    throw FormatError(what);
}

bool is_space(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\v' || c == '\f';
}

// A cursor over the file's bytes. It only views them, so the content must outlive the parser. The
// `what` argument of its methods serves only to name the field in error texts.
class Parser {
  public:
    explicit Parser(std::string_view content) : text_(content) {}

    std::string word(const std::string& what) {
        while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
        // Skips leading whitespace, takes everything up to the next whitespace and leaves the
        // cursor on that character. The result is never empty: running out of bytes is an error.
        const std::size_t start = pos_;
        while (pos_ < text_.size() && !is_space(text_[pos_])) {
            ++pos_;
            // A word of 256 characters passes and one of 257 fails. This stops a misplaced cursor
            // from gathering a long run of binary weights as a name.
            if (pos_ - start > kMaxWordLength) fail(what + ": implausibly long word in the header");
        }
        if (pos_ == start) fail(what + ": the file ends early");
        return std::string(text_.substr(start, pos_ - start));
    }

    int integer(const std::string& what, int lowest, int highest) {
        const std::string text = word(what);
        char* end = nullptr;
        // strtol sets errno on overflow but does not clear it on success, so an old error would
        // otherwise be taken for this call's. The end pointer must reach the terminator, which
        // rejects text such as \"12x\".
        errno = 0;
        const long value = std::strtol(text.c_str(), &end, 10);
        if (end == text.c_str() || *end != '\0' || errno != 0)
            fail(what + ": expected a whole number, found \"" + text + "\"");
        // The range, inclusive at both ends, is checked while the value is still a long, so the
        // cast to int below cannot lose anything.
        if (value < lowest || value > highest)
            fail(what + ": " + text + " is outside " + std::to_string(lowest) + ".." +
                 std::to_string(highest));
        return static_cast<int>(value);
    }

    double real(const std::string& what) {
        const std::string text = word(what);
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        // strtod accepts \"inf\" and \"nan\" and returns infinity on overflow; the finite test
        // rejects them all, so callers need only check the sign.
        if (end == text.c_str() || *end != '\0' || !std::isfinite(value))
            fail(what + ": expected a number, found \"" + text + "\"");
        return value;
    }

    // A block of `count` floats: a little whitespace, "@BIN@", then the raw values.
    std::vector<float> floats(const std::string& what, std::size_t count) {
        // At most 100 whitespace characters may come before the marker, and any other character
        // fails at once.
        int skipped = 0;
        while (pos_ < text_.size() && text_[pos_] != '@') {
            if (++skipped > 100 || !is_space(text_[pos_]))
                fail(what + ": no binary weights where expected (not a binary KataGo network?)");
            ++pos_;
        }
        if (text_.substr(pos_, 5) != "@BIN@")
            fail(what + ": no binary weights where expected (not a binary KataGo network?)");
        pos_ += 5;
        // Dividing the bytes left avoids overflow in 4 * count, and testing before the vector is
        // made means a false size in the header cannot cause a huge allocation.
        if (count > (text_.size() - pos_) / 4)
            fail(what + ": the file ends inside its weights (truncated?)");
        std::vector<float> values(count);
        for (std::size_t i = 0; i < count; ++i) {
            // The values are stored lowest byte first. Building them from single bytes works on
            // any host byte order and needs no alignment: 00 00 80 3f becomes 0x3f800000, which is
            // 1.0.
            const auto* b = reinterpret_cast<const unsigned char*>(text_.data() + pos_ + 4 * i);
            const std::uint32_t bits = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 |
                                       std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
            float value;
            std::memcpy(&value, &bits, 4);
            if (!std::isfinite(value)) fail(what + ": a weight is not a finite number");
            values[i] = value;
        }
        // Leaves the cursor right after the last value, where the next word or block begins.
        pos_ += 4 * count;
        return values;
    }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Reads one model and is then used up, since its cursor only moves forward. The methods consume
// fields as they run, so the order of the calls is the file format itself and must not be
// rearranged.
class ModelParser {
  public:
    explicit ModelParser(std::string_view content) : in_(content) {}

    ModelDesc model() {
        ModelDesc m;
        m.name = in_.word("model name");
        // The accepted range is wide on purpose, so that an unsupported version reaches the
        // clearer message below.
        m.version = in_.integer(m.name + ": model version", 0, 1000000);
        // Must be set before any layer is read, because activation() and the trunk and head
        // readers branch on it.
        version_ = m.version;
        if (version_ < kOldestModelVersion || version_ > kNewestModelVersion)
            fail(m.name + ": model version " + std::to_string(version_) +
                 " is not supported (supported: " + std::to_string(kOldestModelVersion) + " to " +
                 std::to_string(kNewestModelVersion) + ")");
        m.spatial_inputs = in_.integer(m.name + ": input planes", 1, kMaxChannels);
        m.global_inputs = in_.integer(m.name + ": global inputs", 1, kMaxChannels);
        // These sizes must match the arrays that fill_input_features writes, so a network built
        // for other inputs is refused here.
        if (m.spatial_inputs != kSpatialFeatures || m.global_inputs != kGlobalFeatures)
            fail(m.name + ": the network takes " + std::to_string(m.spatial_inputs) +
                 " planes and " + std::to_string(m.global_inputs) + " global inputs, not " +
                 std::to_string(kSpatialFeatures) + " and " + std::to_string(kGlobalFeatures));
        if (version_ >= 13) {
            const char* names[] = {"td score",
                                   "score mean",
                                   "score stdev",
                                   "lead",
                                   "variance time",
                                   "short-term value error",
                                   "short-term score error"};
            double multipliers[7];
            // All seven must be read to move the cursor on, though only entries 1 to 3 are kept.
            // Older files keep the defaults of PostProcessDesc.
            for (int i = 0; i < 7; ++i) {
                multipliers[i] = in_.real(m.name + ": " + names[i] + " multiplier");
                if (!(multipliers[i] > 0))
                    fail(m.name + ": " + names[i] + " multiplier must be positive");
            }
            m.post_process.score_mean_multiplier = multipliers[1];
            m.post_process.score_stdev_multiplier = multipliers[2];
            m.post_process.lead_multiplier = multipliers[3];
        }
        if (version_ >= 15) {
            const int meta_encoder = in_.integer(m.name + ": metadata encoder version", 0, 1000);
            if (meta_encoder != 0)
                fail(m.name + ": networks that read game metadata are not supported");
            // The preference is checked and dropped. The reserved options allow only 0, so a file
            // that uses one is refused rather than misread.
            in_.integer(m.name + ": pass-alive preference", 0, 1);
            for (int i = 0; i < 6; ++i) in_.integer(m.name + ": reserved model option", 0, 0);
        }
        m.trunk = trunk();
        m.policy = policy_head();
        m.value = value_head();
        // These checks span parts, so they wait until all three are read. trunk() has already made
        // sure that the first convolution gives the trunk's channel count.
        const int c = m.trunk.initial_conv.out;
        if (m.trunk.initial_conv.in != m.spatial_inputs)
            fail(m.name + ": the first convolution does not take the input planes");
        if (m.trunk.initial_matmul.in != m.global_inputs)
            fail(m.name + ": the first matrix product does not take the global inputs");
        if (m.policy.p1_conv.in != c || m.policy.g1_conv.in != c || m.value.v1_conv.in != c)
            fail(m.name + ": the heads do not take the trunk's channels");
        return m;
    }

  private:
    Activation activation() {
        // The layer's name is present in every version, so it is consumed before the version test.
        // Files before version 11 have no activation word and get Relu.
        const std::string name = in_.word("activation layer");
        if (version_ < 11) return Activation::Relu;
        const std::string kind = in_.word(name + ": activation");
        if (kind == "ACTIVATION_IDENTITY") return Activation::Identity;
        if (kind == "ACTIVATION_RELU") return Activation::Relu;
        if (kind == "ACTIVATION_MISH") return Activation::Mish;
        if (kind == "ACTIVATION_SILU") return Activation::Silu;
        fail(name + ": unsupported activation " + kind);
    }

    ConvDesc conv() {
        ConvDesc d;
        d.name = in_.word("convolution");
        d.ky = in_.integer(d.name + ": kernel height", 1, kMaxKernel);
        d.kx = in_.integer(d.name + ": kernel width", 1, kMaxKernel);
        d.in = in_.integer(d.name + ": input channels", 1, kMaxChannels);
        d.out = in_.integer(d.name + ": output channels", 1, kMaxChannels);
        const int dilation_y = in_.integer(d.name + ": dilation", 1, kMaxKernel);
        const int dilation_x = in_.integer(d.name + ": dilation", 1, kMaxKernel);
        // Even kernels have no centre point. Dilation is read only to insist that it is 1.
        if (d.ky % 2 == 0 || d.kx % 2 == 0) fail(d.name + ": kernel sizes must be odd");
        if (dilation_y != 1 || dilation_x != 1)
            fail(d.name + ": dilated convolutions are not supported");
        d.weights = in_.floats(d.name, std::size_t(d.ky) * d.kx * d.in * d.out);
        return d;
    }

    // Folds the stored statistics into one multiply and one add per channel. The float blocks come
    // in the order mean, variance, scale, bias, and the activation follows as its own layer.
    NormDesc norm() {
        NormDesc d;
        d.name = in_.word("batch norm");
        d.channels = in_.integer(d.name + ": channels", 1, kMaxChannels);
        const double epsilon = in_.real(d.name + ": epsilon");
        const int has_scale = in_.integer(d.name + ": has scale", 0, 1);
        const int has_bias = in_.integer(d.name + ": has bias", 0, 1);
        if (!(epsilon > 0)) fail(d.name + ": epsilon must be positive");
        const std::size_t n = d.channels;
        const std::vector<float> mean = in_.floats(d.name, n);
        const std::vector<float> variance = in_.floats(d.name, n);
        // A missing scale or bias has no block in the file, so nothing may be read for it; ones
        // and zeros stand for no effect.
        const std::vector<float> gamma = has_scale ? in_.floats(d.name, n) : std::vector(n, 1.0f);
        const std::vector<float> beta = has_bias ? in_.floats(d.name, n) : std::vector(n, 0.0f);
        d.scale.resize(n);
        d.bias.resize(n);
        const float eps = static_cast<float>(epsilon);
        for (std::size_t c = 0; c < n; ++c) {
            if (!(variance[c] + eps > 0)) fail(d.name + ": negative variance");
            // This rewrites (x - mean) / sqrt(variance + eps) * gamma + beta as x * scale + bias.
            // With mean 2, variance + eps 4, gamma 1 and beta 0, scale is 0.5 and bias -1, so x =
            // 4 gives 1, the same as (4 - 2) / 2.
            d.scale[c] = gamma[c] / std::sqrt(variance[c] + eps);
            d.bias[c] = beta[c] - d.scale[c] * mean[c];
        }
        d.activation = activation();
        return d;
    }

    MatMulDesc matmul() {
        MatMulDesc d;
        d.name = in_.word("matrix product");
        d.in = in_.integer(d.name + ": input channels", 1, kMaxChannels);
        d.out = in_.integer(d.name + ": output channels", 1, kMaxChannels);
        d.weights = in_.floats(d.name, std::size_t(d.in) * d.out);
        return d;
    }

    BiasDesc bias() {
        BiasDesc d;
        d.name = in_.word("bias");
        d.channels = in_.integer(d.name + ": channels", 1, kMaxChannels);
        d.values = in_.floats(d.name, d.channels);
        return d;
    }

    static void expect(bool ok, const std::string& name, const std::string& what) {
        if (!ok) fail(name + ": " + what);
    }

    // Reads the block's layers in file order, then checks that its output has as many channels as
    // its input, so that it can be added back to the trunk.
    ResidualBlockDesc block(const std::string& kind, int trunk_channels) {
        ResidualBlockDesc b;
        b.name = in_.word("residual block");
        b.pre_norm = norm();
        b.regular_conv = conv();
        // The pooling layers sit between the first convolution and the middle normalisation.
        // conv() requires at least one output channel, so has_pooling() is true exactly for blocks
        // that come through here.
        if (kind == "gpool_block") {
            b.pool_conv = conv();
            b.pool_norm = norm();
            b.pool_to_bias = matmul();
        }
        b.mid_norm = norm();
        b.final_conv = conv();
        expect(b.pre_norm.channels == trunk_channels && b.regular_conv.in == trunk_channels, b.name,
               "does not take the trunk's channels");
        expect(b.mid_norm.channels == b.regular_conv.out && b.final_conv.in == b.regular_conv.out,
               b.name, "inner channel counts differ");
        expect(b.final_conv.out == trunk_channels, b.name, "does not give the trunk's channels");
        if (b.has_pooling()) {
            expect(b.pool_conv.in == trunk_channels, b.name, "pooling does not take the trunk");
            expect(b.pool_norm.channels == b.pool_conv.out, b.name, "pooling channels differ");
            // The matrix takes three inputs for each pooled channel: 32 channels need 96.
            expect(b.pool_to_bias.in == 3 * b.pool_conv.out, b.name,
                   "pooled bias takes the wrong size");
            expect(b.pool_to_bias.out == b.regular_conv.out, b.name,
                   "pooled bias gives the wrong size");
        }
        return b;
    }

    TrunkDesc trunk() {
        TrunkDesc t;
        const std::string name = in_.word("trunk");
        const int blocks = in_.integer(name + ": blocks", 1, kMaxBlocks);
        const int channels = in_.integer(name + ": channels", 1, kMaxChannels);
        // These four counts only need to be in range and are not kept; every layer states its own
        // sizes.
        for (int i = 0; i < 4; ++i) in_.integer(name + ": channel counts", 1, kMaxChannels);
        if (version_ >= 15) {
            const int norm_kind = in_.integer(name + ": final normalisation", 0, 1);
            if (norm_kind != 0) fail(name + ": RMS-normalised trunks are not supported");
            for (int i = 0; i < 5; ++i) in_.integer(name + ": reserved trunk option", 0, 0);
        }
        t.initial_conv = conv();
        t.initial_matmul = matmul();
        expect(t.initial_conv.out == channels, name, "first convolution's channels differ");
        expect(t.initial_matmul.out == channels, name, "first matrix product's channels differ");
        for (int i = 0; i < blocks; ++i) {
            const std::string kind = in_.word(name + ": block kind");
            // The kind decides which layers follow, so an unknown one cannot be skipped and ends
            // the read.
            if (kind != "ordinary_block" && kind != "gpool_block")
                fail(name + ": blocks of kind " + kind + " are not supported");
            t.blocks.push_back(block(kind, channels));
        }
        t.tip_norm = norm();
        expect(t.tip_norm.channels == channels, name, "final normalisation's channels differ");
        return t;
    }

    PolicyHeadDesc policy_head() {
        PolicyHeadDesc p;
        const std::string name = in_.word("policy head");
        if (version_ >= 17) {
            // From version 17 the file gives the count itself, and only 2 and 4 get through.
            p.out_channels = in_.integer(name + ": output channels", 2, 4);
            if (p.out_channels == 3) fail(name + ": 3 output channels are not a known layout");
            for (int i = 0; i < 3; ++i) in_.integer(name + ": reserved policy option", 0, 0);
        } else {
            // Version 16 has 4 channels, versions 12 to 15 have 2 and older ones have 1.
            p.out_channels = version_ == 16 ? 4 : version_ >= 12 ? 2 : 1;
        }
        p.p1_conv = conv();
        p.g1_conv = conv();
        p.g1_norm = norm();
        p.g1_to_bias = matmul();
        p.p1_norm = norm();
        p.p2_conv = conv();
        p.g1_to_pass = matmul();
        // Without this hidden layer pass_bias and pass_mul2 stay empty, so users of the
        // description must go by the version or by those sizes.
        if (version_ >= 15) {
            p.pass_bias = bias();
            p.pass_activation = activation();
            p.pass_mul2 = matmul();
        }
        expect(p.p1_conv.out == p.p1_norm.channels, name, "p1 channels differ");
        expect(p.g1_conv.out == p.g1_norm.channels, name, "g1 channels differ");
        expect(p.g1_to_bias.in == 3 * p.g1_norm.channels, name, "pooled bias takes the wrong size");
        expect(p.g1_to_bias.out == p.p1_norm.channels, name, "pooled bias gives the wrong size");
        expect(p.p2_conv.in == p.p1_norm.channels, name, "p2 input channels differ");
        expect(p.p2_conv.out == p.out_channels, name, "p2 output channels differ");
        expect(p.g1_to_pass.in == 3 * p.g1_norm.channels, name, "pass takes the wrong size");
        // With the hidden layer, g1_to_pass feeds the pass bias and pass_mul2 gives the outputs;
        // without it, g1_to_pass must give them directly.
        if (version_ >= 15) {
            expect(
                p.g1_to_pass.out == p.pass_bias.channels && p.pass_mul2.in == p.pass_bias.channels,
                name, "pass hidden layer sizes differ");
            expect(p.pass_mul2.out == p.out_channels, name, "pass output channels differ");
        } else {
            expect(p.g1_to_pass.out == p.out_channels, name, "pass output channels differ");
        }
        return p;
    }

    ValueHeadDesc value_head() {
        ValueHeadDesc v;
        const std::string name = in_.word("value head");
        if (version_ >= 17)
            for (int i = 0; i < 3; ++i) in_.integer(name + ": reserved value option", 0, 0);
        v.v1_conv = conv();
        v.v1_norm = norm();
        v.v2_mul = matmul();
        v.v2_bias = bias();
        v.v2_activation = activation();
        v.v3_mul = matmul();
        v.v3_bias = bias();
        v.sv3_mul = matmul();
        v.sv3_bias = bias();
        v.ownership_conv = conv();
        // Files from version 9 on have 6 score values, older ones 4.
        const int score_outputs = version_ >= 9 ? 6 : 4;
        expect(v.v1_conv.out == v.v1_norm.channels, name, "v1 channels differ");
        expect(v.v2_mul.in == 3 * v.v1_norm.channels, name, "v2 takes the wrong size");
        // The value and score products both read the same hidden layer, so both must take v2's
        // output size.
        expect(v.v2_mul.out == v.v2_bias.channels && v.v3_mul.in == v.v2_mul.out &&
                   v.sv3_mul.in == v.v2_mul.out,
               name, "hidden layer sizes differ");
        expect(v.v3_mul.out == 3 && v.v3_bias.channels == 3, name, "value needs 3 outputs");
        expect(v.sv3_mul.out == score_outputs && v.sv3_bias.channels == score_outputs, name,
               "score value needs " + std::to_string(score_outputs) + " outputs");
        // The ownership convolution branches off v1, not v2, and gives a single value per point.
        expect(v.ownership_conv.in == v.v1_conv.out && v.ownership_conv.out == 1, name,
               "ownership convolution has the wrong channels");
        return v;
    }

    Parser in_;
    int version_ = 0;
};

}  // namespace

// The result holds its own copies of names and weights, so the content may be released afterwards.
ModelRead read_model(std::string_view content) {
    try {
        ModelParser parser(content);
        return {parser.model(), {}};
    } catch (const FormatError& e) {
        // Either the description is set and the error empty, or the other way round; a partly read
        // model is never returned.
        return {std::nullopt, e.what()};
    } catch (const std::bad_alloc&) {
        return {std::nullopt, "not enough memory for the network"};
    }
}

}  // namespace jorvo::go_engine
