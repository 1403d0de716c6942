// Behind a load balancer that speaks the PROXY protocol, the real server limits each client by
// the address the balancer names: two users behind it are limited apart, an IPv6 client counts
// with the rest of its /64, and nobody but the configured balancer may name an address.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>

#include "server_process.h"

namespace jorvo::test {
namespace {

using Json = nlohmann::json;

constexpr const char* kProxy = "127.0.5.1";
constexpr const char* kStranger = "127.0.5.2";

std::string version1(const std::string& client) {
    const bool v6 = client.find(':') != std::string::npos;
    return std::string("PROXY ") + (v6 ? "TCP6 " : "TCP4 ") + client + (v6 ? " ::1" : " 10.0.0.1") +
           " 40000 8000\r\n";
}

// A version 2 header naming `client` (IPv4 or IPv6).
std::string version2(const std::string& client) {
    const bool v6 = client.find(':') != std::string::npos;
    unsigned char address[16] = {};
    inet_pton(v6 ? AF_INET6 : AF_INET, client.c_str(), address);
    const std::size_t size = v6 ? 16 : 4;
    std::string block(reinterpret_cast<const char*>(address), size);
    block += std::string(size, '\0') + std::string("\x9c\x40\x1f\x40", 4);  // destination, ports
    std::string header("\r\n\r\n\0\r\nQUIT\n", 12);
    header += '\x21';
    header += v6 ? '\x21' : '\x11';
    header += static_cast<char>(block.size() >> 8);
    header += static_cast<char>(block.size() & 0xFF);
    return header + block;
}

std::string login_request(const std::string& handle, const std::string& password) {
    const std::string body = Json{{"handle_name", handle}, {"password", password}}.dump();
    return "POST /api/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
           "Content-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

const std::string kSettingsRequest =
    "GET /api/settings HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";

Json body_of(const std::string& response) {
    const auto start = response.find("\r\n\r\n");
    if (start == std::string::npos) return nullptr;
    return Json::parse(response.substr(start + 4), nullptr, false);
}

// A connection from loopback address `source` that sends `bytes` and stays open.
class HeldConnection {
  public:
    HeldConnection(unsigned short port, const std::string& source, const std::string& bytes) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, source.c_str(), &local.sin_addr);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(port);
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        timeval limit{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            ::connect(fd_, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
            ADD_FAILURE() << "no connection from " << source;
            return;
        }
        ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    ~HeldConnection() { ::close(fd_); }
    HeldConnection(const HeldConnection&) = delete;
    HeldConnection& operator=(const HeldConnection&) = delete;

    // Whether the server closed the connection (it waits a second for that).
    bool closed_by_server() {
        char byte;
        return ::recv(fd_, &byte, 1, 0) == 0;
    }

  private:
    int fd_ = -1;
};

class ProxyProtocolTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        server = new ServerProcess;
        ASSERT_TRUE(server->start({"--trusted-proxies", std::string(kProxy) + ",10.9.9.0/24",
                                   "--max-connections-per-address", "2"}));
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    static std::string send(const std::string& source, const std::string& bytes) {
        return raw_exchange(server->port(), bytes, 10, source);
    }
    static ServerProcess* server;
};

ServerProcess* ProxyProtocolTest::server = nullptr;

TEST_F(ProxyProtocolTest, TwoUsersBehindTheProxyAreLimitedApart) {
    ASSERT_TRUE(create_user(*server, "target", "rightpw1"));
    // A stranger behind the balancer guesses the owner's password until that address is slowed
    // down (five failures per handle and address).
    const std::string guesser = "203.0.113.7";
    for (int i = 0; i < 5; ++i) {
        const auto answer = send(kProxy, version1(guesser) + login_request("target", "guess"));
        EXPECT_EQ(status_of(answer), 200);
        EXPECT_FALSE(body_of(answer).value("success", true));
    }
    const auto slowed =
        body_of(send(kProxy, version2(guesser) + login_request("target", "rightpw1")));
    EXPECT_EQ(slowed.value("message", ""),
              "ログインの失敗が続いたため、しばらくしてからもう一度お試しください");
    // The owner, behind the same balancer at another address, logs in at once, by either
    // version of the header.
    for (const auto& header : {version1("198.51.100.9"), version2("2001:db8:5::9")}) {
        const auto owner = body_of(send(kProxy, header + login_request("target", "rightpw1")));
        EXPECT_TRUE(owner.value("success", false)) << owner.dump();
    }
}

TEST_F(ProxyProtocolTest, ConnectionsCountByTheClientAndAnIpv6ClientByItsSlash64) {
    // Two connections of one /64 fill its share: of three addresses in it, one is turned away
    // (whichever the server reads last); another network is not, nor the balancer itself.
    HeldConnection first(server->port(), kProxy, version2("2001:db8:7:1::1"));
    HeldConnection second(server->port(), kProxy, version1("2001:db8:7:1::2"));
    HeldConnection third(server->port(), kProxy, version2("2001:db8:7:1::3"));
    int closed = 0;
    for (auto* connection : {&first, &second, &third}) closed += connection->closed_by_server();
    EXPECT_EQ(closed, 1) << "the addresses of one /64 did not share one allowance";
    EXPECT_EQ(status_of(send(kProxy, version2("2001:db8:7:2::1") + kSettingsRequest)), 200);
    EXPECT_EQ(status_of(send(kProxy, version2("192.0.2.44") + kSettingsRequest)), 200);
}

TEST_F(ProxyProtocolTest, OnlyTheTrustedProxyNamesAnAddressAndItAlwaysDoes) {
    // A stranger's header is no HTTP: the request is malformed, whatever address it names.
    EXPECT_EQ(status_of(send(kStranger, version1("203.0.113.8") + kSettingsRequest)), 400);
    // The balancer's connection without its header is cut off before any answer.
    EXPECT_EQ(send(kProxy, kSettingsRequest), "");
    EXPECT_EQ(send(kProxy, "PROXY TCP4 not-an-address 10.0.0.1 1 2\r\n" + kSettingsRequest), "");
    // Its health checks speak for the balancer itself.
    const std::string local("\r\n\r\n\0\r\nQUIT\n\x20\x00\x00\x00", 16);
    EXPECT_EQ(status_of(send(kProxy, local + kSettingsRequest)), 200);
}

}  // namespace
}  // namespace jorvo::test
