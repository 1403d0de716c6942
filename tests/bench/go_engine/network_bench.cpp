// Evaluations per second of our network computation on the shared KataGo network, for batches
// of 1 and 8 on one and two threads, with each instruction set this processor has; beside them,
// in the same run, a plain Eigen matrix product of the shape of one of the network's 3x3
// convolutions (what the direct computation would cost), and real KataGo's figure with this
// network on this kind of machine. Ends with the process's resident memory.
//
// Usage: go_engine_network_bench [seconds per figure, default 1]

#include <Eigen/Core>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "network/network.h"

using namespace jorvo::go_engine;
using Clock = std::chrono::steady_clock;

namespace {

// Real KataGo 1.17.2 (Eigen backend) with this network, one core (the shared README).
constexpr double kKataGoMsPerEval = 5.0;
// Multiply-adds of one evaluation computed directly (no Winograd), counted from the network's
// layer shapes: 8 convolutions 3x3 96->96, 2 x (96->64, 96->32, 64->96), the 5x5 input
// convolution and the heads' 1x1 convolutions, over 361 points.
constexpr double kDirectFlopsPerEval =
    2.0 * 361 *
    (8 * 9 * 96 * 96 + 2 * 9 * (96 * 64 + 96 * 32 + 64 * 96) + 25 * 22 * 96 + 3 * 96 * 32 + 2 * 32);

NetInput sample_input(int seed) {
    NetInput in;
    std::fill(in.spatial.begin(), in.spatial.begin() + kBoardPoints, 1.0f);
    for (int i = 0; i < 40; ++i) {
        const int p = (seed * 97 + i * 53) % kBoardPoints;
        in.spatial[(1 + i % 2) * kBoardPoints + p] = 1.0f;
    }
    in.global[5] = -0.375f;
    in.legal.fill(true);
    return in;
}

// Evaluations per second with `threads` threads each evaluating batches of `batch`.
double evals_per_second(const Network& network, int batch, int threads, double seconds) {
    std::atomic<long> evals{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    const auto start = Clock::now();
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            std::vector<NetInput> inputs;
            for (int i = 0; i < batch; ++i) inputs.push_back(sample_input(t * 31 + i));
            std::vector<NetOutput> outputs(batch);
            while (!stop.load(std::memory_order_relaxed)) {
                network.evaluate(inputs.data(), outputs.data(), batch, (t + batch) % 8);
                evals += batch;
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (auto& w : workers) w.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    return double(evals.load()) / elapsed;
}

// GFLOP/s of Eigen's product of a 96 x 864 matrix with an 864 x 361 one: one 3x3 convolution of
// the trunk on one board as a single matrix product (after im2col).
double eigen_gemm_gflops(double seconds) {
    Eigen::MatrixXf a = Eigen::MatrixXf::Random(96, 864);
    Eigen::MatrixXf b = Eigen::MatrixXf::Random(864, 361);
    Eigen::MatrixXf c(96, 361);
    long products = 0;
    const auto start = Clock::now();
    double elapsed = 0;
    while (elapsed < seconds) {
        c.noalias() = a * b;
        ++products;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    }
    return 2.0 * 96 * 864 * 361 * double(products) / elapsed / 1e9;
}

long status_kb(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key + ":", 0) == 0) return std::atol(line.c_str() + key.size() + 1);
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
    const std::string path =
        JORVO_SHARED_DATA_DIR "/katago/network/g170-b6c96-s175395328-d26788732.bin.gz";
    const auto load_start = Clock::now();
    const NetworkLoad best = Network::load(path);
    if (!best.network) {
        std::fprintf(stderr, "cannot load the network: %s\n", best.error.c_str());
        return 1;
    }
    std::printf("network %s (version %d, %d blocks x %d channels), loaded in %.0f ms\n",
                best.network->info().name.c_str(), best.network->info().model_version,
                best.network->info().blocks, best.network->info().trunk_channels,
                std::chrono::duration<double, std::milli>(Clock::now() - load_start).count());
    std::printf("resident after loading: %ld MB\n\n", status_kb("VmRSS") / 1024);

    std::printf("%-8s %7s %8s %12s %10s\n", "kernels", "batch", "threads", "evals/s", "ms/eval");
    const int widest = static_cast<int>(best.network->info().kernels);
    for (int k = 0; k <= widest; ++k) {
        const NetworkLoad load = Network::load(path, static_cast<Kernels>(k));
        for (int threads : {1, 2}) {
            for (int batch : {1, 8}) {
                const double rate = evals_per_second(*load.network, batch, threads, seconds);
                std::printf("%-8s %7d %8d %12.0f %10.2f\n",
                            kernels_name(load.network->info().kernels), batch, threads, rate,
                            1000.0 * threads / rate);
            }
        }
    }

    const double gflops = eigen_gemm_gflops(seconds);
    std::printf(
        "\nreference, same run: Eigen's 96x864 * 864x361 product (one 3x3 convolution as "
        "im2col) %.1f GFLOP/s,\n  i.e. %.0f evals/s on one thread if the network's %.2f "
        "GFLOP were computed that way\n",
        gflops, gflops * 1e9 / kDirectFlopsPerEval, kDirectFlopsPerEval / 1e9);
    std::printf(
        "reference, real KataGo with this network here (shared README): about %.0f ms "
        "per evaluation on one core = %.0f evals/s\n",
        kKataGoMsPerEval, 1000.0 / kKataGoMsPerEval);
    std::printf("\nresident memory: now %ld MB, peak %ld MB\n", status_kb("VmRSS") / 1024,
                status_kb("VmHWM") / 1024);
    return 0;
}
