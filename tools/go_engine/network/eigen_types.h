#pragma once
// The Eigen types the network's layers compute with: column-major float matrices.

#include <Eigen/Core>

namespace jorvo::go_engine {

using Matrix = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::ColMajor>;
using MatrixMap = Eigen::Map<Matrix>;
using ConstMatrixMap = Eigen::Map<const Matrix>;
using Vector = Eigen::VectorXf;

}  // namespace jorvo::go_engine
