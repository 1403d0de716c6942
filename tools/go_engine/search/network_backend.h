#pragma once
// The evaluator backend over a KataGo network: each position's input features filled as the
// network's input version defines them, the batch computed in one call.

#include <memory>

#include "search/evaluator.h"

namespace jorvo::go_engine {

class Network;

class NetworkBackend : public EvaluatorBackend {
  public:
    // passing_hacks: KataGo's enablePassingHacks (the network is not shown a history that
    // makes a losing game-ending pass look good).
    explicit NetworkBackend(std::shared_ptr<const Network> network, bool passing_hacks = true);

    bool evaluate(std::span<const EvalRequest> requests, std::span<const int> symmetries,
                  std::span<NetOutput> outputs) override;

  private:
    std::shared_ptr<const Network> network_;
    bool passing_hacks_;
};

}  // namespace jorvo::go_engine
