/*
 * Builds a small two-host network by running the ip command, and moves threads between its
 * namespaces with setns. The constructor chains the setup steps and records whether they all
 * succeeded; the link can then be taken down and restored. Threads get in through one helper,
 * which returns an empty string for success and a reason otherwise. Since setns changes only the
 * calling thread, a caller either stays inside or hands its work to a temporary thread.
 */
#include "two_machines.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace jorvo::test {

namespace {

bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string join_namespace(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "cannot open " + path;
    const bool joined = ::setns(fd, CLONE_NEWNET) == 0;
    ::close(fd);
    return joined ? std::string() : "cannot enter network namespace " + path;
}

}  // namespace

TwoMachines::TwoMachines() {
    // Process id plus counter keeps names distinct between runs and instances: pid 4194304 first
    // gives "jlh4194304x0", 12 characters, within Linux's limit of 15 for interface names.
    static std::atomic<int> serial{0};
    const std::string id = std::to_string(::getpid()) + "x" + std::to_string(serial++);
    host_ns_ = "jorvo-lan-host-" + id;
    joiner_ns_ = "jorvo-lan-join-" + id;
    host_if_ = "jlh" + id;
    joiner_if_ = "jlj" + id;
    ready_ = run("ip netns add " + host_ns_) && run("ip netns add " + joiner_ns_) &&
             run("ip link add " + host_if_ + " netns " + host_ns_ + " type veth peer name " +
                 joiner_if_ + " netns " + joiner_ns_) &&
             setup_addresses(host_ns_, host_if_, kHostAddress) &&
             setup_addresses(joiner_ns_, joiner_if_, kJoinerAddress);
}

// Results are ignored, so a setup that stopped halfway is still cleared; the veth pair goes with
// its namespaces.
TwoMachines::~TwoMachines() {
    run("ip netns del " + host_ns_);
    run("ip netns del " + joiner_ns_);
}

bool TwoMachines::setup_addresses(const std::string& ns, const std::string& device,
                                  const std::string& address) {
    const std::string in = "ip -n " + ns + " ";
    // The link must be up before the default route, which the kernel refuses over a downed device.
    return run(in + "link set lo up") && run(in + "link set " + device + " up") &&
           run(in + "addr add " + address + "/24 dev " + device) &&
           // The limited broadcast leaves by the default route, as on a real LAN.
           run(in + "route add default dev " + device);
}

std::string TwoMachines::run_in(const std::string& name, const std::function<void()>& work) {
    std::string failure;
    std::thread thread([&] {
        failure = join_namespace("/var/run/netns/" + name);
        if (failure.empty()) work();
    });
    // Joining first lets `work` and `failure` use the caller's locals by reference.
    thread.join();
    return failure;
}

std::string TwoMachines::enter(const std::string& name) {
    return join_namespace("/var/run/netns/" + name);
}

bool TwoMachines::unplug_host() {
    return run("ip -n " + host_ns_ + " link set " + host_if_ + " down");
}

bool TwoMachines::plug_host_back() {
    const std::string in = "ip -n " + host_ns_ + " ";
    // The routes over a link that went down are gone with it.
    return run(in + "link set " + host_if_ + " up") &&
           (run(in + "route add default dev " + host_if_) ||
            run(in + "route show default | grep -q " + host_if_));
}

// Uses thread-self because /proc/self would give the main thread's namespace, whichever thread
// asks.
NamespaceReturn::NamespaceReturn()
    : fd_(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC)) {}

NamespaceReturn::~NamespaceReturn() {
    if (fd_ < 0) return;
    ::setns(fd_, CLONE_NEWNET);
    ::close(fd_);
}

}  // namespace jorvo::test
