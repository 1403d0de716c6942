// libFuzzer target for what LAN peers send: the input read as a game connection's byte stream
// and as one datagram. Nothing may crash; every frame read is an object that comes back through
// the writer unchanged, and every message the readers accept is within bounds and reads back
// the same once written.

#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/constants.h"
#include "net/lan/lan_frame.h"
#include "net/lan/lan_messages.h"

namespace {

namespace lan = jorvo::net::lan;

void require(bool condition) {
    if (!condition) std::abort();
}

void check_conditions(const jorvo::MatchSettings& c) {
    require(c.main_time >= 0 && c.main_time <= lan::LAN_MAX_MAIN_TIME);
    require(c.byo_time >= 0 && c.byo_time <= lan::LAN_MAX_BYO_TIME);
    require(c.byo_periods >= 0 && c.byo_periods <= lan::LAN_MAX_BYO_PERIODS);
    require(c.fischer_increment >= 0 && c.fischer_increment <= lan::LAN_MAX_INCREMENT);
    require(std::isfinite(c.komi) && std::abs(c.komi) <= lan::LAN_MAX_KOMI);
    require(c.time_control == "byoyomi" || c.time_control == "fischer");
}

void check_message(const lan::Json& message) {
    for (const lan::PeerRole role : {lan::PeerRole::Host, lan::PeerRole::Joiner}) {
        const std::optional<lan::Json> accepted = lan::read_peer_message(message, role);
        if (!accepted) continue;
        require(lan::read_peer_message(*accepted, role) == accepted);
        if ((*accepted)["type"] == "move") {
            const int x = (*accepted)["x"], y = (*accepted)["y"];
            require(x >= 0 && x < jorvo::BOARD_SIZE && y >= 0 && y < jorvo::BOARD_SIZE);
        }
    }
    if (const auto start = lan::read_game_start(message)) check_conditions(start->conditions);
    if (const auto accept = lan::read_match_accept(message)) {
        require(accept->name.size() <= lan::LAN_MAX_TEXT && accept->rank.size() <= lan::LAN_MAX_TEXT);
    }
}

// The bytes as a stream from a peer, read frame by frame until the connection ends.
void read_as_stream(std::string_view bytes) {
    int ends[2];
    require(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) == 0);
    // Inputs are kept under the socket's buffer size, so the write never waits for the reader.
    const std::size_t put = ::send(ends[1], bytes.data(), bytes.size(), MSG_NOSIGNAL);
    require(put == bytes.size());
    ::shutdown(ends[1], SHUT_WR);
    while (const std::optional<lan::Json> frame = lan::net_recv(ends[0])) {
        require(frame->is_object());
        const std::string written = lan::encode_frame(*frame);
        require(lan::decode_frame_length(written) == written.size() - 4);
        require(lan::parse_object(std::string_view(written).substr(4)) == frame);
        check_message(*frame);
    }
    ::close(ends[0]);
    ::close(ends[1]);
}

void read_as_datagram(std::string_view bytes) {
    if (const auto offer = lan::read_match_offer(bytes)) {
        check_conditions(offer->conditions);
        require(!offer->port || (*offer->port >= 1 && *offer->port <= 65535));
        const auto again = lan::read_match_offer(lan::match_offer_datagram(*offer));
        require(again && again->name == offer->name && again->conditions == offer->conditions &&
                again->port == offer->port && again->elo == offer->elo);
    }
    if (const auto taken = lan::read_match_taken(bytes)) {
        const auto again = lan::read_match_taken(lan::match_taken_datagram(*taken));
        require(again && again->host_name == taken->host_name &&
                again->accepter_name == taken->accepter_name);
    }
    if (const auto object = lan::parse_object(bytes)) check_message(*object);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 64 * 1024) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    read_as_stream(bytes);
    read_as_datagram(bytes);
    return 0;
}
