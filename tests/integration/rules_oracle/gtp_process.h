#pragma once
// A GTP engine on two pipes, driven one command at a time. Test-only: the oracle needs
// nothing but request and answer.

#include <sys/types.h>

#include <string>
#include <vector>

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

    bool running() const { return pid_ > 0; }
    // Sends one command and reads its answer; a dead engine gives ok false and empty text.
    GtpAnswer send(const std::string& command);

  private:
    bool read_line(std::string& line);

    pid_t pid_ = -1;
    int to_engine_ = -1;
    int from_engine_ = -1;
    std::string pending_;
};

}  // namespace jorvo::testing
