#pragma once
// Which instruction set the network's matrix products use, chosen at run time.

namespace jorvo::go_engine {

enum class Kernels { Eigen, Avx2, Avx512 };

// The widest kernels this processor and its operating system support; the environment variable
// JORVO_NETWORK_KERNELS (eigen, avx2, avx512) may ask for narrower ones, never wider.
Kernels best_kernels();
const char* kernels_name(Kernels kernels);

}  // namespace jorvo::go_engine
