#pragma once
// Two machines on one Ethernet segment for LAN tests: two network namespaces joined by a
// virtual Ethernet pair, each with an address, its loopback and the limited broadcast leaving by
// its link, as on a real LAN. Making namespaces needs root (as in CI) and iproute2's ip.

#include <functional>
#include <string>

namespace jorvo::test {

class TwoMachines {
  public:
    static constexpr const char* kHostAddress = "10.77.0.1";
    static constexpr const char* kJoinerAddress = "10.77.0.2";

    // Makes both namespaces; ready() says whether that worked.
    TwoMachines();
    ~TwoMachines();
    TwoMachines(const TwoMachines&) = delete;
    TwoMachines& operator=(const TwoMachines&) = delete;

    bool ready() const { return ready_; }
    const std::string& host() const { return host_ns_; }
    const std::string& joiner() const { return joiner_ns_; }

    // Runs `work` on a thread of its own inside the namespace: every socket it opens, and every
    // thread it starts, is there. Empty when it ran, else why not.
    static std::string run_in(const std::string& name, const std::function<void()>& work);
    // Moves the calling thread into the namespace (threads it starts later follow it); empty
    // when done, else why not.
    static std::string enter(const std::string& name);

    // The host's machine drops off the segment without a word (its link goes down), and
    // comes back (link and route as before).
    bool unplug_host();
    bool plug_host_back();

  private:
    bool setup_addresses(const std::string& ns, const std::string& device,
                         const std::string& address);

    std::string host_ns_, joiner_ns_, host_if_, joiner_if_;
    bool ready_ = false;
};

// Puts the calling thread back into the namespace it was in when this was made.
class NamespaceReturn {
  public:
    NamespaceReturn();
    ~NamespaceReturn();
    NamespaceReturn(const NamespaceReturn&) = delete;
    NamespaceReturn& operator=(const NamespaceReturn&) = delete;

  private:
    int fd_ = -1;
};

}  // namespace jorvo::test
