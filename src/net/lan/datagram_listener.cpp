/*
 * Runs one receive loop on its own thread and passes each datagram to the callback. The object and
 * its thread share a State through shared_ptr, so a thread that outlives stop still has a valid
 * socket and flag, and a restart gets a fresh State.
 */
#include "net/lan/datagram_listener.h"

#include <atomic>

#include "base/log.h"
#include "net/lan/lan_config.h"

namespace jorvo::net::lan {

struct DatagramListener::State {
    Socket socket;
    std::atomic<bool> running{false};
};

void join_or_detach(std::thread& thread) {
    if (!thread.joinable()) return;
    if (thread.get_id() == std::this_thread::get_id()) {
        thread.detach();
    } else {
        thread.join();
    }
}

DatagramListener::DatagramListener(int port, OnDatagram on_datagram)
    : port_(port), on_datagram_(std::move(on_datagram)) {}

DatagramListener::~DatagramListener() {
    stop();
}

bool DatagramListener::start() {
    // Assigning to a thread_ that is still joinable would terminate the program, so the old thread
    // is ended first.
    stop();
    auto state = std::make_shared<State>();
    state->socket = open_udp_listener(port_);
    if (!state->socket.valid()) return false;
    state->running = true;
    state_ = state;
    // The lambda copies what it needs and never captures this, as a detached thread may outlive
    // the listener.
    thread_ = std::thread([state, on_datagram = on_datagram_, port = port_] {
        Datagram datagram;
        while (state->running) {
            switch (receive_datagram(state->socket.fd(), datagram, LAN_DATAGRAM_MAX)) {
                case ReceiveStatus::Got:
                    if (state->running) on_datagram(datagram);
                    break;
                case ReceiveStatus::TimedOut:
                    break;
                case ReceiveStatus::Failed:
                    if (state->running) {
                        logging::channel("lan")->debug("UDP recv error on port {}", port);
                    }
                    break;
            }
        }
    });
    return true;
}

void DatagramListener::stop() {
    if (!state_) return;
    // Cleared before the shutdown, so the woken loop exits without logging.
    state_->running = false;
    state_->socket.shut_down();
    join_or_detach(thread_);
    state_.reset();
}

bool DatagramListener::running() const {
    return state_ && state_->running;
}

}  // namespace jorvo::net::lan
