#pragma once
// A GTP engine on pipes, driven one command at a time. Test-only: the oracle needs nothing but
// request and answer.

#include <memory>
#include <string>
#include <vector>

#include "engine/child_process.h"

namespace jorvo::testing {

struct GtpAnswer {
    bool ok = false;   // "=" rather than "?"
    std::string text;  // the answer without its status character, trimmed
};

class GtpProcess {
  public:
    explicit GtpProcess(const std::vector<std::string>& argv);
    ~GtpProcess();
    GtpProcess(const GtpProcess&) = delete;
    GtpProcess& operator=(const GtpProcess&) = delete;

    bool running() const { return process_ != nullptr; }
    // Sends one command and reads its answer; a dead or silent engine gives ok false.
    GtpAnswer send(const std::string& command);

  private:
    std::unique_ptr<ChildProcess> process_;
};

}  // namespace jorvo::testing
