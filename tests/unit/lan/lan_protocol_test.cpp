// The bytes LAN peers exchange: frames read from a real stream socket whatever the pieces they
// arrive in, the frame size limit, and the readers of datagrams and game messages refusing
// whatever is malformed or out of bounds.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "net/lan/lan_frame.h"
#include "net/lan/lan_messages.h"

namespace jorvo::net::lan {
namespace {

// The body length as four bytes, highest first: 300 is 0x12C and becomes 00 00 01 2C. Building the
// string from a list of characters keeps the zero bytes, which a C string would end at.
std::string header(std::uint32_t size) {
    return {static_cast<char>(size >> 24), static_cast<char>((size >> 16) & 0xFF),
            static_cast<char>((size >> 8) & 0xFF), static_cast<char>(size & 0xFF)};
}

// Puts a correct length before any bytes at all, so a test can send bodies that encode_frame would
// not produce from a Json value.
std::string raw_frame(const std::string& body) {
    return header(static_cast<std::uint32_t>(body.size())) + body;
}

// Writes `chunks` one send each on a stream socket pair, then closes the writing end; returns
// every frame net_recv reads until it gives nothing.
std::vector<Json> read_all(const std::vector<std::string>& chunks) {
    int ends[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    // The writer needs its own thread: a chunk larger than the socket's buffer blocks until
    // someone reads, and the reading is done below on this one.
    std::thread writer([&] {
        for (const std::string& chunk : chunks) {
            std::size_t sent = 0;
            // A send on a stream may take only part of the data, so the rest is sent again from
            // where it stopped.
            while (sent < chunk.size()) {
                // MSG_NOSIGNAL turns writing to a closed peer into an error return. Without it the
                // signal SIGPIPE would end the whole test program once the reader has given up.
                const ssize_t put =
                    ::send(ends[1], chunk.data() + sent, chunk.size() - sent, MSG_NOSIGNAL);
                if (put <= 0) break;
                sent += static_cast<std::size_t>(put);
            }
        }
        ::shutdown(ends[1], SHUT_WR);
    });
    std::vector<Json> frames;
    while (std::optional<Json> frame = net_recv(ends[0])) frames.push_back(*frame);
    // A reader that stops early (a refused frame) must not leave the writer blocked.
    ::shutdown(ends[0], SHUT_RDWR);
    // The writer uses ends[1] and the caller's chunks, so it must have finished before the
    // descriptors are closed and this function returns.
    writer.join();
    ::close(ends[0]);
    ::close(ends[1]);
    return frames;
}

// One send per byte makes short reads likely but does not force them, since a stream keeps no
// boundaries and may hand over several bytes at once. The result must be the same either way.
std::vector<std::string> bytes_one_by_one(const std::string& text) {
    std::vector<std::string> pieces;
    for (char c : text) pieces.emplace_back(1, c);
    return pieces;
}

TEST(LanFrameTest, FramesAreReadWhateverPiecesTheyArriveIn) {
    const Json move = {{"type", "move"}, {"x", 3}, {"y", 15}};
    const Json named = {{"type", "match_accept"}, {"name", "山田"}};
    const std::string a = encode_frame(move);
    const std::string b = encode_frame(named);
    // The body is written as UTF-8, not \u escapes.
    EXPECT_NE(b.find("山田"), std::string::npos);

    // Each case carries the same two frames. The cut at 2 falls within the four header bytes, and
    // the cut at 9 comes after the header and five bytes of the body.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"byte by byte", bytes_one_by_one(a + b)},
        {"both in one segment", {a + b}},
        {"split inside the header", {a.substr(0, 2), a.substr(2) + b}},
        {"split inside the body", {a.substr(0, 9), a.substr(9), b}},
    };
    for (const auto& [name, chunks] : cases) {
        SCOPED_TRACE(name);
        const std::vector<Json> frames = read_all(chunks);
        // Two frames, no more and no fewer: the reader must keep the bytes that follow the first
        // frame for the second, even when both come in one piece.
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[0], move);
        EXPECT_EQ(frames[1], named);
    }
}

TEST(LanFrameTest, BrokenOrRefusedFramesEndTheConnection) {
    const std::string good = encode_frame({{"type", "pass"}});
    // The deeply nested body has a correct length and balanced brackets, so its depth is what is
    // put to the test: a parser that calls itself for each level could run out of stack.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"closed inside the header", good.substr(0, 3)},
        {"closed inside the body", good.substr(0, good.size() - 1)},
        {"invalid UTF-8 in a string", raw_frame("{\"name\":\"\xC3\x28\"}")},
        {"invalid UTF-8 outside a string", raw_frame("{\xFF}")},
        {"not JSON", raw_frame("{\"type\":")},
        {"JSON but not an object", raw_frame("[1,2]")},
        {"nested half a million deep",
         raw_frame("{\"type\":\"move\",\"x\":" + std::string(500000, '[') +
                   std::string(500000, ']') + "}")},
        {"one byte over the limit", header(LAN_FRAME_MAX + 1) + std::string(64, ' ')},
        {"a length of 4 GiB", header(0xFFFFFFFFu)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        // The good frame after it is never read: the connection is over.
        EXPECT_TRUE(read_all({bytes, good}).empty());
    }
}

// A peer that announces a long frame and sends little of it costs what it sent, not what it
// announced.
TEST(LanFrameTest, AFramesMemoryGrowsWithTheBytesThatArrived) {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    // The header promises the largest body allowed, but only ten bytes of it follow. These 14
    // bytes fit in the socket's buffer, so no second thread is needed.
    const std::string sent = header(LAN_FRAME_MAX) + std::string(10, ' ');
    ASSERT_EQ(::send(ends[1], sent.data(), sent.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(sent.size()));
    FrameReader reader;
    // A read stops at the end of the header even though body bytes are already waiting, which is
    // why a second call is needed to take them.
    EXPECT_EQ(reader.read_some(ends[0]), FrameReader::Status::NeedMore);  // the header
    EXPECT_EQ(reader.read_some(ends[0]), FrameReader::Status::NeedMore);  // what came of the body
    // Ten bytes are held, those that came and not the announced length. Reserving the full size at
    // the header would let many idle connections use up memory.
    EXPECT_EQ(reader.held(), 10u);
    ::close(ends[1]);
    // The end of the stream in the middle of a body is a failure, not a reason to wait for more,
    // and leaves no frame to take.
    EXPECT_EQ(reader.read_some(ends[0]), FrameReader::Status::Failed);
    EXPECT_FALSE(reader.take());
    ::close(ends[0]);
}

TEST(LanFrameTest, AFrameOfExactlyTheLimitIsRead) {
    const std::string prefix = "{\"pad\":\"";
    // The padding fills what the prefix and the two closing characters leave free. The prefix has
    // 8 characters, so the padding is LAN_FRAME_MAX - 10 long.
    const std::string body = prefix + std::string(LAN_FRAME_MAX - prefix.size() - 2, 'a') + "\"}";
    // The limit counts the body alone. The four bytes of the header come on top of it.
    ASSERT_EQ(body.size(), LAN_FRAME_MAX);
    const std::vector<Json> frames = read_all({raw_frame(body)});
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0]["pad"].get<std::string>().size(), LAN_FRAME_MAX - prefix.size() - 2);
}

TEST(LanDatagramTest, OffersRoundTripAndAreReadWithDefaults) {
    LanOffer offer;
    offer.name = "鈴木";
    offer.rank = "3段";
    offer.elo = 1850;
    offer.conditions = {300, 20, 3, 6.5, "fischer", 10};
    offer.port = 40123;
    const std::string datagram = match_offer_datagram(offer);
    // The name stands in the datagram as plain UTF-8, unlike the notices tested below, which are
    // escaped to ASCII.
    EXPECT_NE(datagram.find("鈴木"), std::string::npos) << "offers are written unescaped";
    const std::optional<LanOffer> back = read_match_offer(datagram);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, "鈴木");
    EXPECT_EQ(back->rank, "3段");
    EXPECT_EQ(back->elo, 1850);
    EXPECT_EQ(back->conditions, offer.conditions);
    EXPECT_EQ(back->port, 40123);

    // Only the type is required. Each field left out gets its default, while one that is present
    // but invalid refuses the offer, as the next test shows.
    const std::optional<LanOffer> bare = read_match_offer(R"({"type":"match_offer"})");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->name, "?");
    EXPECT_EQ(bare->conditions, MatchSettings{});
    EXPECT_FALSE(bare->port) << "an offer without a port is joined on the fallback port";
}

TEST(LanDatagramTest, MalformedOrOutOfBoundsOffersAreRefused) {
    // One character over the limit, the shortest name that must be refused.
    const std::string long_name(LAN_MAX_TEXT + 1, 'n');
    // From the port cases on, each offer has the right type and a single bad field. Since an offer
    // with nothing but its type is accepted, the refusal must come from that field. Several values
    // lie just past their limit, such as port 65536, 86401 seconds and 101 periods.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"not JSON", "match_offer"},
        {"not UTF-8", "{\"type\":\"match_offer\",\"name\":\"\xE3\x81\"}"},
        {"another type", R"({"type":"match_taken"})"},
        {"no type", R"({"name":"a"})"},
        {"port 0", R"({"type":"match_offer","port":0})"},
        {"port 65536", R"({"type":"match_offer","port":65536})"},
        {"port as text", R"({"type":"match_offer","port":"80"})"},
        {"negative main time", R"({"type":"match_offer","main_time":-1})"},
        {"main time over a day", R"({"type":"match_offer","main_time":86401})"},
        {"fractional periods", R"({"type":"match_offer","byo_periods":2.5})"},
        {"periods over 100", R"({"type":"match_offer","byo_periods":101})"},
        {"huge komi", R"({"type":"match_offer","komi":1e300})"},
        {"unknown time control", R"({"type":"match_offer","time_control":"hourglass"})"},
        {"negative rating", R"({"type":"match_offer","elo":-5})"},
        {"name too long", R"({"type":"match_offer","name":")" + long_name + "\"}"},
        {"name not text", R"({"type":"match_offer","name":7})"},
    };
    for (const auto& [name, datagram] : cases) {
        EXPECT_FALSE(read_match_offer(datagram)) << name;
    }
}

TEST(LanDatagramTest, TakenNoticesAndStatusAreEscaped) {
    const std::string taken = match_taken_datagram({"山田", "佐藤"});
    EXPECT_EQ(taken.find("山田"), std::string::npos);
    EXPECT_NE(taken.find("\\u"), std::string::npos);
    const std::optional<MatchTaken> back = read_match_taken(taken);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->host_name, "山田");
    EXPECT_EQ(back->accepter_name, "佐藤");

    // A notice without an accepter says that the offer was withdrawn. The missing name must come
    // back as missing, not as an empty text.
    const std::optional<MatchTaken> withdrawn =
        read_match_taken(match_taken_datagram({"山田", std::nullopt}));
    ASSERT_TRUE(withdrawn);
    EXPECT_FALSE(withdrawn->accepter_name);
    EXPECT_FALSE(read_match_taken(R"({"type":"match_taken","host_name":5})"));

    const std::optional<Json> status = parse_object(status_datagram("山田", true, "佐藤"));
    ASSERT_TRUE(status);
    // The whole object is compared, so an extra or a missing key fails the test as surely as a
    // wrong value.
    EXPECT_EQ(
        *status,
        (Json{{"type", "heartbeat"}, {"handle", "山田"}, {"online", true}, {"opponent", "佐藤"}}));
}

TEST(LanHandshakeTest, GameStartAndMatchAcceptAreBounded) {
    // A start message with only its type is valid: the joiner takes Black and the conditions are
    // the defaults.
    const std::optional<GameStart> defaults = read_game_start({{"type", "game_start"}});
    ASSERT_TRUE(defaults);
    EXPECT_TRUE(defaults->joiner_black);
    EXPECT_EQ(defaults->conditions, MatchSettings{});
    const MatchSettings fischer{120, 0, 0, 0.5, "fischer", 5};
    // Both values differ from the defaults checked above, so a reader that ignored the fields
    // would be found out.
    const std::optional<GameStart> white = read_game_start(game_start(false, fischer));
    ASSERT_TRUE(white);
    EXPECT_FALSE(white->joiner_black);
    EXPECT_EQ(white->conditions, fischer);
    // One condition out of bounds refuses the whole message, so a game does not start on settings
    // that were partly replaced.
    EXPECT_FALSE(read_game_start({{"type", "game_start"}, {"byo_time", 7200}}));
    EXPECT_FALSE(read_game_start({{"type", "move"}}));

    const std::optional<MatchAccept> accept = read_match_accept(match_accept("佐藤", "1級", 1400));
    ASSERT_TRUE(accept);
    EXPECT_EQ(accept->name, "佐藤");
    EXPECT_EQ(accept->elo, 1400);
    // A rating out of range is as good as none: the host derives one from the rank.
    EXPECT_FALSE(read_match_accept({{"type", "match_accept"}, {"elo", 1e9}})->elo);
    // A name that is too long refuses the whole message, whereas the bad rating above is only
    // dropped and the accept still counts.
    EXPECT_FALSE(read_match_accept({{"type", "match_accept"}, {"name", std::string(65, 'x')}}));
    EXPECT_FALSE(read_match_accept({{"type", "hello"}}));
}

TEST(LanHandshakeTest, PeerGameMessagesAreFilteredByWhoSendsThem) {
    // The two sides carry different fields, so this also shows that a clock may be partial and is
    // passed on as it came, without the gaps being filled.
    const Json clk = {{"b", {{"remaining", 100}, {"in_byoyomi", false}}},
                      {"w", {{"byo_remaining", 20}, {"byo_periods_left", 3}}}};
    struct Case {
        std::string name;
        Json message;
        PeerRole from;
        // What must be left of the message after reading, or nothing when it is refused. Keys that
        // are not part of the message, like `extra` in the first case, must be gone.
        std::optional<Json> expected;
    };
    // The host keeps the clocks. A joiner's pass loses its `clk` but still counts, while a timeout
    // or clock message from the joiner is refused outright. Coordinates run from 0 to 18: (0,18)
    // is accepted and (19,0) is not.
    const std::vector<Case> cases = {
        {"move",
         {{"type", "move"}, {"x", 3}, {"y", 4}, {"extra", 1}},
         PeerRole::Joiner,
         Json{{"type", "move"}, {"x", 3}, {"y", 4}}},
        {"move with the host's clocks",
         {{"type", "move"}, {"x", 0}, {"y", 18}, {"clk", clk}},
         PeerRole::Host,
         Json{{"type", "move"}, {"x", 0}, {"y", 18}, {"clk", clk}}},
        {"a joiner's clocks are not taken",
         {{"type", "pass"}, {"clk", clk}},
         PeerRole::Joiner,
         Json{{"type", "pass"}}},
        {"move without y", {{"type", "move"}, {"x", 3}}, PeerRole::Joiner, std::nullopt},
        {"move off the board",
         {{"type", "move"}, {"x", 19}, {"y", 0}},
         PeerRole::Host,
         std::nullopt},
        {"move between points",
         {{"type", "move"}, {"x", 2.5}, {"y", 0}},
         PeerRole::Host,
         std::nullopt},
        {"move as text", {{"type", "move"}, {"x", "3"}, {"y", 0}}, PeerRole::Host, std::nullopt},
        {"timeout from the host",
         {{"type", "timeout"}, {"player", "white"}},
         PeerRole::Host,
         Json{{"type", "timeout"}, {"player", "white"}}},
        {"timeout from the joiner",
         {{"type", "timeout"}, {"player", "white"}},
         PeerRole::Joiner,
         std::nullopt},
        {"timeout of nobody",
         {{"type", "timeout"}, {"player", "red"}},
         PeerRole::Host,
         std::nullopt},
        {"clock without clocks", {{"type", "clock"}}, PeerRole::Host, std::nullopt},
        {"negative clock",
         {{"type", "clock"}, {"clk", {{"b", {{"remaining", -1}}}}}},
         PeerRole::Host,
         std::nullopt},
        {"clock from the joiner",
         {{"type", "clock"}, {"clk", clk}},
         PeerRole::Joiner,
         std::nullopt},
        {"game_end is not a LAN message", {{"type", "game_end"}}, PeerRole::Host, std::nullopt},
        {"no type", {{"x", 1}}, PeerRole::Host, std::nullopt},
    };
    for (const Case& c : cases) {
        // Comparing the optionals covers both outcomes at once: a refusal equals only nullopt, and
        // an accepted message must match the expected one key for key.
        EXPECT_EQ(read_peer_message(c.message, c.from), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace jorvo::net::lan
