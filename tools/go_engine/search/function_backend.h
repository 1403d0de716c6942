#pragma once
// A backend that computes each output with a function of the position: fixed priors and values
// for tests of the search, without a network. The function is called once per position, under
// a lock, so it may keep state; symmetries are ignored.

#include <atomic>
#include <functional>
#include <mutex>

#include "search/evaluator.h"

namespace jorvo::go_engine {

class FunctionBackend : public EvaluatorBackend {
  public:
    using Function = std::function<NetOutput(const Position&)>;
    explicit FunctionBackend(Function function) : function_(std::move(function)) {}

    bool evaluate(std::span<const EvalRequest> requests, std::span<const int> symmetries,
                  std::span<NetOutput> outputs) override;

  private:
    Function function_;
    std::mutex mutex_;
};

// An output with a uniform policy over the position's legal moves (pass included), even
// chances and no score: the neutral starting point of a fake evaluation.
NetOutput uniform_output(const Position& position);

}  // namespace jorvo::go_engine
