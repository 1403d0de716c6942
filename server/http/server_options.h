#pragma once
// How the HTTP side of the server listens and how long it waits for its peers.

#include <cstddef>
#include <string>

namespace jorvo::server {

struct ServerOptions {
    std::string listen_address = "127.0.0.1";
    unsigned short port = 8000;  // 0 picks a free port (see port_file)
    std::string port_file;       // when set, the bound port is written there once listening
    int io_threads = 2;
    int worker_threads = 4;
    // Longest wait for a request's header, its body, or for the peer to take an answer; an idle
    // keep-alive connection is closed after the same time.
    double request_timeout_s = 30.0;
    int max_connections = 1024;
    std::size_t max_header_bytes = 16 * 1024;
};

}  // namespace jorvo::server
