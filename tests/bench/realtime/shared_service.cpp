/*
 * Runs a group of server processes against one database and one Redis. Construction only creates
 * the process objects; prepare obtains the two addresses that start then passes to each process,
 * so it has to succeed first. Ports and pids are meant to be read once the processes run, and
 * destruction stops whatever is still running.
 */
#include "shared_service.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "pg_test_cluster.h"
#include "process_cpu.h"
#include "redis_test_server.h"

namespace jorvo::bench {

namespace {

// The end of a process's output: the data folder goes when the benchmark ends.
std::string output_tail(const test::ServerProcess& process) {
    // Keeps the last 1500 bytes: of 2000, those from offset 500 on. The cut may fall within a
    // line, and a file that cannot be opened gives an empty string.
    std::ifstream in(process.data_dir() / "server_output.txt");
    std::stringstream text;
    text << in.rdbuf();
    const auto all = text.str();
    return all.size() > 1500 ? all.substr(all.size() - 1500) : all;
}

}  // namespace

SharedService::SharedService(int processes) {
    for (int i = 0; i < processes; ++i) {
        processes_.push_back(std::make_unique<test::ServerProcess>());
    }
}

SharedService::~SharedService() {
    stop();
}

bool SharedService::prepare(std::string& error) {
    auto& postgres = test::PgTestCluster::shared();
    if (!postgres.ready()) {
        error = postgres.problem();
        return false;
    }
    database_uri_ = postgres.create_database();
    if (database_uri_.empty()) {
        error = postgres.problem();
        return false;
    }
    auto& redis = test::RedisTestServer::shared();
    if (!redis.ready()) {
        error = redis.problem();
        return false;
    }
    // A database of its own, so that nothing another run left behind reaches this one.
    redis_url_ = redis.fresh_url();
    if (redis_url_.empty()) {
        error = redis.problem();
        return false;
    }
    return true;
}

// Stops at the first process that fails; those started before it keep running until stop or the
// destructor.
bool SharedService::start(const std::vector<std::string>& extra_args, std::string& error) {
    std::vector<std::string> args = {"--database", database_uri_, "--redis", redis_url_};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    for (auto& process : processes_) {
        if (!process->start(args)) {
            error = "jorvo_server does not start:\n" + output_tail(*process);
            return false;
        }
    }
    return true;
}

// In the order of the processes, so an index into this list names the same process throughout.
std::vector<unsigned short> SharedService::ports() const {
    std::vector<unsigned short> ports;
    for (const auto& process : processes_) ports.push_back(process->port());
    return ports;
}

std::vector<pid_t> SharedService::pids() const {
    std::vector<pid_t> pids;
    for (const auto& process : processes_) pids.push_back(process->pid());
    // redis-server names itself by its address.
    const auto address = "127.0.0.1:" + std::to_string(test::RedisTestServer::shared().port());
    // Requiring two words keeps begin() + 1 within range, and matching the port as well tells this
    // Redis from others on the machine.
    const auto redis = find_process([&](const std::vector<std::string>& words) {
        return words.size() >= 2 && words[0].ends_with("redis-server") &&
               std::find(words.begin() + 1, words.end(), address) != words.end();
    });
    if (redis > 0) pids.push_back(redis);
    return pids;
}

// Checks each process first, so a second call, such as the destructor's after an explicit stop,
// does nothing to those already stopped.
void SharedService::stop() {
    for (auto& process : processes_) {
        if (process->running()) process->stop();
    }
}

}  // namespace jorvo::bench
