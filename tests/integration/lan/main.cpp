#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <string>

#include "base/background_work.h"
#include "test_files.h"
#include "ui/resource_paths.h"

namespace {

// A port of the given kind nothing uses now: bound once to learn a free number, then closed.
int free_port(int type) {
    const int fd = ::socket(AF_INET, type, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // Settings, logs and the database of this run stay in a folder of its own; no game server
    // answers, so the client plays on the LAN.
    static jorvo::testing::TempDir data;
    setenv("APPDATA", data.path().c_str(), 1);
    setenv("JORVO_SERVER_HOST", "127.0.0.1", 1);
    setenv("JORVO_SERVER_PORT", std::to_string(free_port(SOCK_STREAM)).c_str(), 1);
    unsetenv("JORVO_ENV");
    // The controller's LAN traffic stays on the loopback network, on ports of this run.
    setenv("JORVO_LAN_BROADCAST", "127.255.255.255", 1);
    setenv("JORVO_LAN_UDP_PORT", std::to_string(free_port(SOCK_DGRAM)).c_str(), 1);
    jorvo::set_ui_install_dir(JORVO_STAGE_DIR);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return jorvo::end_after_background_work(RUN_ALL_TESTS(), std::chrono::seconds(60));
}
