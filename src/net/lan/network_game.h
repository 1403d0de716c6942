#pragma once
// NetworkGame: one game connection to a LAN peer. A receive thread hands every frame to
// on_message_cb; when the connection ends without the owner stopping it (the peer closed, a
// bad frame, a failed send) on_disconnect_cb is called once. Both run on the receive thread.

#include <functional>
#include <memory>
#include <thread>

#include "net/lan/lan_frame.h"
#include "net/lan/lan_socket.h"

namespace jorvo::net::lan {

class NetworkGame {
  public:
    // The message is the callback's to keep (moved, not copied).
    using OnMessage = std::function<void(Json)>;
    using OnDisconnect = std::function<void()>;

    NetworkGame(Socket sock, OnMessage on_message_cb, OnDisconnect on_disconnect_cb);
    ~NetworkGame();
    NetworkGame(const NetworkGame&) = delete;
    NetworkGame& operator=(const NetworkGame&) = delete;

    void start();
    // Ends the connection without reporting a loss; callable from any thread, the callbacks'
    // own included.
    void stop();
    // Frames and sends; a failure ends the connection, and the receive thread reports the loss.
    bool send(const Json& message);
    bool running() const;

  private:
    struct State;
    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace jorvo::net::lan
