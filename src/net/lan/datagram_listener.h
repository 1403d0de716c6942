#pragma once
// One UDP port listened to on a thread of its own: every datagram goes to the callback (on
// that thread). Several listeners, in one process or several, may share a port; each hears
// every broadcast. The thread owns its socket: a listener stopped and started again never lets
// an old thread read the new socket.

#include <functional>
#include <memory>
#include <thread>

#include "net/lan/lan_socket.h"

namespace jorvo::net::lan {

class DatagramListener {
  public:
    using OnDatagram = std::function<void(const Datagram&)>;

    DatagramListener(int port, OnDatagram on_datagram);
    ~DatagramListener();
    DatagramListener(const DatagramListener&) = delete;
    DatagramListener& operator=(const DatagramListener&) = delete;

    // Binds the port and starts the thread; false (nothing runs) when the port cannot be bound.
    bool start();
    // Ends the thread; callable from any thread, the callback's own included.
    void stop();
    bool running() const;

  private:
    struct State;
    int port_;
    OnDatagram on_datagram_;
    std::shared_ptr<State> state_;
    std::thread thread_;
};

// Joins `thread` unless it is the calling thread, which is left to finish on its own.
void join_or_detach(std::thread& thread);

}  // namespace jorvo::net::lan
