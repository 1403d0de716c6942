#pragma once
// A KataGo network computed on the CPU: read once from its file, then evaluated by any number of
// threads at the same time. Each evaluation maps a batch of `NetInput`s to `NetOutput`s exactly
// as KataGo's own evaluator post-processes them (policy over the legal moves, win/loss/no-result,
// score, lead and ownership from the side to move's point of view).

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kernels.h"
#include "net_io.h"

namespace jorvo::go_engine {

class Network;
struct ModelDesc;

// The outcome of reading a network file: the network, or why there is none.
struct NetworkLoad {
    std::shared_ptr<const Network> network;  // null when the file was refused
    std::string error;                       // why, when network is null
};

// What a loaded network is, for logs and the `name`/version answers of the front ends.
struct NetworkInfo {
    std::string name;       // the name inside the file, e.g. "g170-b6c96-s175395328-d26788732"
    int model_version = 0;  // KataGo's model version (8 for the shared network)
    int blocks = 0;         // residual blocks of the trunk
    int trunk_channels = 0;
    Kernels kernels = Kernels::Eigen;  // the instruction set its products run on
};

inline constexpr int kSymmetryCount = 8;

class Network {
  public:
    // Reads a network file as KataGo ships it: gzipped (`.bin.gz`, recognised by its content) or
    // uncompressed (`.bin`). Bad or unsupported files are refused with a readable error.
    // `kernels` asks for narrower kernels than the processor's best (to compare them).
    static NetworkLoad load(const std::string& path, std::optional<Kernels> kernels = {});
    // The same from the file's bytes (compressed or not); `origin` names them in errors.
    static NetworkLoad load_from_bytes(std::string_view bytes, std::string_view origin,
                                       std::optional<Kernels> kernels = {});

    ~Network();
    Network(const Network&) = delete;
    Network& operator=(const Network&) = delete;

    const NetworkInfo& info() const { return info_; }

    // Evaluates inputs[0..count) into outputs[0..count) with one of the eight symmetries
    // (0 = the board as it stands; bit 2 transposes, bit 1 mirrors left-right, bit 0 top-bottom,
    // as KataGo numbers them): the input planes are transformed and policy and ownership turned
    // back, so outputs always refer to the untransformed board. Safe to call from several threads
    // at once; each thread keeps its own scratch memory. Returns false (and leaves outputs
    // untouched) when count < 0 or a symmetry is outside 0..7.
    bool evaluate(const NetInput* inputs, NetOutput* outputs, int count, int symmetry) const;
    // As above with a symmetry per input (symmetries[0..count)).
    bool evaluate(const NetInput* inputs, NetOutput* outputs, int count,
                  const int* symmetries) const;

    // The most inputs computed in one pass; larger batches are split. Bounds the scratch memory.
    static constexpr int kMaxPassBatch = 16;

  private:
    struct Model;
    explicit Network(std::unique_ptr<const Model> model, NetworkInfo info);

    std::unique_ptr<const Model> model_;
    NetworkInfo info_;
};

}  // namespace jorvo::go_engine
