#pragma once
// TLS to Redis ("rediss://") for a Redis client library that speaks plain sockets only: the
// library connects to a Unix socket of this process, in a folder only this user can enter, and
// each such connection is carried on to Redis over TLS (version 1.2 or newer, the server's
// certificate checked against the system's trust store or the CA file named, and its host
// name). Its own I/O thread; Redis's password still travels only inside the TLS connection.

#include <filesystem>
#include <memory>
#include <string>

namespace jorvo::server::cluster {

class RedisTlsTunnel {
  public:
    // Ready to carry connections to `host`:`port`; nullptr and `error` when the local socket
    // cannot be made or `ca_file` cannot be read.
    static std::unique_ptr<RedisTlsTunnel> open(const std::string& host, int port,
                                                const std::string& ca_file, std::string& error);
    ~RedisTlsTunnel();
    RedisTlsTunnel(const RedisTlsTunnel&) = delete;
    RedisTlsTunnel& operator=(const RedisTlsTunnel&) = delete;

    // The Unix socket to connect to instead of Redis.
    const std::string& socket_path() const;

    struct Impl;

  private:
    explicit RedisTlsTunnel(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace jorvo::server::cluster
