// The real controller on the LAN against a headless peer over loopback broadcasts: it hosts and
// is joined, keeping the clocks until one runs out; it lists LAN offers, drops one whose taken
// notice comes, joins another and plays to the opponent's resignation; a peer that leaves ends
// the game with the disconnection notice, and so does one that falls silent; a failing server
// connection leaves a LAN game alone, and offers are heard again after a game. Every game's
// record lands in the local database, and none changes the rating.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "app/app.h"
#include "base/lang.h"
#include "fake_scheduler.h"
#include "lan_peer.h"
#include "message_boxes.h"
#include "net/lan/datagram_listener.h"
#include "net/lan/lan_config.h"
#include "net/lan/lan_join.h"
#include "store/user_database.h"
#include "ui/board/go_board.h"
#include "ui/dialogs/match_dialog.h"
#include "ui/dialogs/match_offer_dialog.h"
#include "ui/dialogs/offer_book.h"

namespace jorvo::test {
namespace {

using jorvo::testing::close_message_boxes;
using jorvo::testing::visible_message_box_texts;

namespace lan = net::lan;
constexpr int kWaitMs = 20000;

// The datagrams one UDP port hears, read on the test's thread.
class PortInbox {
  public:
    explicit PortInbox(int port)
        : listener_(port, [this](const lan::Datagram& d) {
              std::lock_guard lock(mutex_);
              texts_.push_back(d.text);
          }) {
        EXPECT_TRUE(listener_.start());
    }
    // The first datagram heard that `read` accepts and `want` likes, waiting with the event loop.
    template <typename Read, typename Want>
    auto wait_for(Read read, Want want) -> decltype(read(std::string_view())) {
        decltype(read(std::string_view())) found;
        (void)QTest::qWaitFor(
            [&] {
                std::lock_guard lock(mutex_);
                for (const std::string& text : texts_) {
                    if (auto value = read(text); value && want(*value)) {
                        found = value;
                        return true;
                    }
                }
                return false;
            },
            20000);
        return found;
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> texts_;
    lan::DatagramListener listener_;
};

class AppLanTest : public ::testing::Test {
  protected:
    void SetUp() override {
        app = std::make_unique<App>();
        app->set_scheduler(clock.scheduler());
        app->on_login_success(normalise_login_user(
            {{"handle_name", "山田"}, {"elo", 1500}, {"language", "ja"}}, get_language()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !app->login_in_progress(); }, kWaitMs));
        ASSERT_NE(app->go_board, nullptr);
        records_before = records().size();
    }
    void TearDown() override {
        close_message_boxes();
        app.reset();
    }

    GoBoard& board() { return *app->go_board; }
    std::vector<GameRecordSummary> records() { return app->db->get_game_records_for_user("山田"); }

    // The App's offer as a peer hears it, and that peer joining it (the App answers on the UI
    // thread, so the join runs beside the event loop).
    std::optional<lan::GameStart> join_app_offer(LanPeer& peer) {
        const auto heard = app_offer();
        if (!heard) return std::nullopt;
        std::optional<lan::GameStart> start;
        std::thread joiner([&] { start = peer.join(heard->second, heard->first); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return board().net_mode; }, kWaitMs))
            << "the App did not start the game";
        joiner.join();
        return start;
    }

    // The App's offer as the LAN hears it, with the App's address.
    std::optional<std::pair<lan::LanOffer, std::string>> app_offer() {
        std::mutex mutex;
        std::optional<std::pair<lan::LanOffer, std::string>> heard;
        lan::DatagramListener listener(endpoints.offer_port, [&](const lan::Datagram& d) {
            std::lock_guard lock(mutex);
            if (auto offer = lan::read_match_offer(d.text)) heard = {*offer, d.from};
        });
        EXPECT_TRUE(listener.start());
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                std::lock_guard lock(mutex);
                return heard.has_value();
            },
            kWaitMs))
            << "the App's offer was not heard";
        if (heard) EXPECT_EQ(heard->first.name, "山田");
        return heard;
    }

    bool listed(const std::string& name) {
        if (!app->_current_offer_dialog) return false;
        for (const nlohmann::json& offer : app->_current_offer_dialog->get_offers()) {
            if (offer_key(offer) == name) return true;
        }
        return false;
    }

    FakeScheduler clock;
    std::unique_ptr<App> app;
    const lan::LanEndpoints endpoints = lan::lan_endpoints();
    std::size_t records_before = 0;
};

TEST_F(AppLanTest, TheAppHostsIsJoinedAndItsClocksEndTheGame) {
    const MatchSettings blitz{3, 0, 0, 6.5, "fischer", 0};
    PortInbox status(endpoints.status_port);
    bool found = false;
    app->start_hosting(blitz, [&] { found = true; });
    LanPeer peer("佐藤", "1級", 1400);
    const std::optional<lan::GameStart> start = join_app_offer(peer);
    ASSERT_TRUE(start) << "the peer got no game_start";
    EXPECT_TRUE(found) << "the hosting callback was not told";
    EXPECT_EQ(start->conditions, blitz);
    const int mine = start->joiner_black ? WHITE : BLACK;
    ASSERT_EQ(board().my_color, mine);
    EXPECT_EQ(mine == BLACK ? board().white_name : board().black_name, "佐藤");
    // The online status names the opponent for an administration screen.
    EXPECT_TRUE(status.wait_for([](std::string_view text) { return lan::parse_object(text); },
                                [](const Json& s) { return s["opponent"] == "佐藤"; }))
        << "no status datagram names the opponent";

    // One move each; the host's moves carry both clocks.
    if (mine == WHITE) {
        ASSERT_TRUE(peer.send({{"type", "move"}, {"x", 15}, {"y", 15}}));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return board().game.move_history.size() == 1; }, kWaitMs));
    }
    board().play_point(3, 3);
    const std::optional<Json> move = peer.next("move");
    ASSERT_TRUE(move);
    EXPECT_EQ((*move)["x"], 3);
    EXPECT_TRUE(move->contains("clk")) << move->dump();
    if (mine == BLACK) {
        ASSERT_TRUE(peer.send({{"type", "move"}, {"x", 15}, {"y", 15}}));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return board().game.move_history.size() == 2; }, kWaitMs));
    }

    // Black to move, and Black's three seconds run out on the App's clock.
    for (int second = 0; second < 10 && !board().game.game_over; ++second) clock.advance(1000);
    ASSERT_TRUE(board().game.game_over) << "the host's clocks did not run";
    const std::optional<Json> tick = peer.next("clock");
    ASSERT_TRUE(tick) << "no clock reached the joiner";
    EXPECT_TRUE(lan::read_peer_message(*tick, lan::PeerRole::Host)) << tick->dump();
    const std::optional<Json> timeout = peer.next("timeout");
    ASSERT_TRUE(timeout) << "the joiner was not told of the time-out";
    EXPECT_EQ((*timeout)["player"], "black");

    const std::vector<GameRecordSummary> kept = records();
    ASSERT_EQ(kept.size(), records_before + 1) << "the record is not in the local database";
    EXPECT_EQ(kept.front().result, "白時間切れ勝ち");
    // The result box's OK is when a rated game's rating would change.
    ASSERT_TRUE(board()._overlay_visible);
    board()._hide_overlay();
    EXPECT_EQ(app->current_user->elo_rating, 1500) << "a LAN game changed the rating";
}

TEST_F(AppLanTest, TheAppListsOffersDropsATakenOneJoinsAnotherAndWinsByResignation) {
    const MatchSettings terms{600, 30, 5, 6.5, "byoyomi", 0};
    LanPeer sato("佐藤", "1級", 1400), suzuki("鈴木", "2段", 1600);
    // One offer each: nothing but the taken notice can take a row off meanwhile.
    sato.broadcast_interval_ms = suzuki.broadcast_interval_ms = 3600 * 1000;
    // The first offer brings the offers dialog up; the dialog hears the next by itself.
    ASSERT_TRUE(sato.host(terms, true, endpoints));
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed("佐藤"); }, kWaitMs))
        << "no offers dialog lists the LAN offer";
    ASSERT_TRUE(suzuki.host(terms, true, endpoints));
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed("鈴木"); }, kWaitMs))
        << "the offers dialog did not hear the second offer";

    ASSERT_TRUE(lan::send_datagram(endpoints.broadcast_address, endpoints.taken_port,
                                   lan::match_taken_datagram({"鈴木", "誰か"})));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !listed("鈴木"); }, kWaitMs))
        << "the taken notice did not remove the row";
    ASSERT_TRUE(listed("佐藤"));

    app->_current_offer_dialog->select_key("佐藤");
    app->_current_offer_dialog->_on_accept();
    ASSERT_TRUE(QTest::qWaitFor([&] { return board().net_mode; }, kWaitMs))
        << "joining the offer started no game";
    const std::optional<lan::MatchAccept> joiner = sato.wait_joined();
    ASSERT_TRUE(joiner);
    EXPECT_EQ(joiner->name, "山田");
    ASSERT_EQ(board().my_color, BLACK);
    EXPECT_EQ(board().white_name, "佐藤");

    board().play_point(3, 3);
    const std::optional<Json> move = sato.next("move");
    ASSERT_TRUE(move);
    EXPECT_FALSE(move->contains("clk")) << "only the host sends clocks";
    // The host's clocks come with its move; a move without its point is ignored.
    ASSERT_TRUE(sato.send({{"type", "move"},
                           {"x", 15},
                           {"y", 15},
                           {"clk", {{"b", {{"remaining", 123}}}, {"w", {{"remaining", 456}}}}}}));
    ASSERT_TRUE(sato.send({{"type", "move"}, {"x", 4}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return board().game.move_history.size() == 2; }, kWaitMs));
    ASSERT_TRUE(board().timer_black && board().timer_white);
    EXPECT_EQ(clock_state(*board().timer_black).remaining, 123);
    EXPECT_EQ(clock_state(*board().timer_white).remaining, 456);

    ASSERT_TRUE(sato.send({{"type", "resign"}}));
    sato.leave();
    ASSERT_TRUE(QTest::qWaitFor([&] { return board().game.game_over; }, kWaitMs));
    EXPECT_EQ(board().game.move_history.size(), 3u) << "the point-less move was played";
    const std::vector<GameRecordSummary> kept = records();
    ASSERT_EQ(kept.size(), records_before + 1);
    EXPECT_EQ(kept.front().result, "黒中押し勝ち");
    for (const QString& text : visible_message_box_texts()) {
        EXPECT_NE(text.toStdString(), L("msg_disconnected")) << "a resignation shown as a loss";
    }
    // The result box's OK is when a rated game's rating would change.
    ASSERT_TRUE(board()._overlay_visible);
    board()._hide_overlay();
    EXPECT_EQ(app->current_user->elo_rating, 1500);
}

TEST_F(AppLanTest, APeerThatLeavesMidGameEndsItWithTheDisconnectionNotice) {
    app->start_hosting(MatchSettings{}, [] {});
    LanPeer peer("佐藤", "1級", 1400);
    ASSERT_TRUE(join_app_offer(peer));
    peer.leave();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !board().net_mode; }, kWaitMs))
        << "the lost peer did not end the game";
    const std::vector<QString> texts = visible_message_box_texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), QString::fromStdString(L("msg_disconnected"))),
              texts.end());
    EXPECT_EQ(records().size(), records_before) << "an unfinished game was recorded";
}

TEST_F(AppLanTest, AJoinerWhoseHostFallsSilentCanResignOffTurnAndIsFreedWithinSeconds) {
    const MatchSettings terms{600, 30, 5, 6.5, "byoyomi", 0};
    LanPeer host("佐藤", "1級", 1400);
    host.broadcast_interval_ms = 3600 * 1000;
    ASSERT_TRUE(host.host(terms, false, endpoints));
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed("佐藤"); }, kWaitMs));
    app->_current_offer_dialog->select_key("佐藤");
    app->_current_offer_dialog->_on_accept();
    ASSERT_TRUE(QTest::qWaitFor([&] { return board().net_mode; }, kWaitMs));
    ASSERT_TRUE(host.wait_joined());
    ASSERT_EQ(board().my_color, WHITE);
    // Black's turn: a host that went away now would otherwise leave no way out.
    EXPECT_TRUE(board().btn_resign->isEnabled()) << "no resignation on the opponent's turn";
    EXPECT_FALSE(board().btn_pass->isEnabled());

    // The host keeps the link alive once, then its machine vanishes (no close ever comes).
    ASSERT_TRUE(host.send({{"type", "keepalive"}}));
    clock.advance(2000);
    ASSERT_TRUE(host.next("keepalive")) << "the App sends no keepalive";
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->_lan_peer_keeps_alive; }, kWaitMs));
    clock.advance(6000);
    EXPECT_TRUE(board().net_mode) << "given up before 8 s of silence";
    clock.advance(2000);
    EXPECT_FALSE(board().net_mode) << "the silent host left the game stuck";
    const std::vector<QString> texts = visible_message_box_texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), QString::fromStdString(L("msg_disconnected"))),
              texts.end());
    EXPECT_EQ(records().size(), records_before);
}

TEST_F(AppLanTest, TheServerConnectionFailingLeavesALanGameAloneAndOffersAreHeardAfterIt) {
    app->start_hosting(MatchSettings{}, [] {});
    LanPeer peer("佐藤", "1級", 1400);
    ASSERT_TRUE(join_app_offer(peer));
    // A failed attempt to reach the server during the game.
    app->_on_cloud_disconnect();
    EXPECT_FALSE(board()._robot_katago_init_blocked()) << "the LAN game was blocked";
    EXPECT_FALSE(app->_awaiting_resume);
    clock.advance(120000);  // longer than any wait for the server's game
    ASSERT_TRUE(board().net_mode) << "the LAN game was ended for the server's sake";
    const int mover = board().game.current_player;
    if (board().my_color == mover) {
        board().play_point(3, 3);
        ASSERT_TRUE(peer.next("move"));
    } else {
        ASSERT_TRUE(peer.send({{"type", "move"}, {"x", 3}, {"y", 3}}));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return board().game.move_history.size() == 1; }, kWaitMs));
    }
    ASSERT_TRUE(peer.send({{"type", "resign"}}));
    peer.leave();
    ASSERT_TRUE(QTest::qWaitFor([&] { return board().game.game_over; }, kWaitMs));
    board()._hide_overlay();
    close_message_boxes();

    // Without any Reset, the next LAN offer brings up the offers dialog.
    LanPeer next("鈴木", "2段", 1600);
    ASSERT_TRUE(next.host(MatchSettings{}, true, endpoints));
    EXPECT_TRUE(QTest::qWaitFor([&] { return listed("鈴木"); }, kWaitMs))
        << "offers are not heard after a game";
}

TEST_F(AppLanTest, TheMatchDialogListsLanOffersAndItsOwnOfferIsWithdrawnOnTheLan) {
    app->open_match_dialog({});
    QPointer<MatchDialog> dialog = app->_current_match_dialog;
    ASSERT_TRUE(dialog);
    const auto lists = [&](const std::string& name) {
        if (!dialog) return false;
        const std::vector<Json> offers = dialog->get_offers();
        return std::any_of(offers.begin(), offers.end(),
                           [&](const Json& o) { return offer_key(o) == name; });
    };
    LanPeer sato("佐藤", "1級", 1400);
    sato.broadcast_interval_ms = 3600 * 1000;
    ASSERT_TRUE(sato.host(MatchSettings{}, true, endpoints));
    ASSERT_TRUE(QTest::qWaitFor([&] { return lists("佐藤"); }, kWaitMs))
        << "the match dialog does not hear LAN offers";
    ASSERT_TRUE(lan::send_datagram(endpoints.broadcast_address, endpoints.taken_port,
                                   lan::match_taken_datagram({"佐藤", std::nullopt})));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lists("佐藤"); }, kWaitMs))
        << "the withdrawn offer stays listed";

    // Offered from the dialog without a server: on the LAN, and withdrawn there by Cancel.
    PortInbox offers(endpoints.offer_port), taken(endpoints.taken_port);
    dialog->_on_host();
    ASSERT_TRUE(dialog->is_hosting());
    const auto offer = offers.wait_for([](std::string_view t) { return lan::read_match_offer(t); },
                                       [](const lan::LanOffer& o) { return o.name == "山田"; });
    ASSERT_TRUE(offer) << "the dialog's offer was not broadcast";
    EXPECT_TRUE(offer->port);
    dialog->_on_cancel();
    const auto withdrawn =
        taken.wait_for([](std::string_view t) { return lan::read_match_taken(t); },
                       [](const lan::MatchTaken& t) { return t.host_name == "山田"; });
    ASSERT_TRUE(withdrawn) << "no notice withdrew the offer";
    EXPECT_FALSE(withdrawn->accepter_name);
    // Nobody can join it any more.
    LanPeer late("鈴木", "?", 0);
    EXPECT_FALSE(late.join("127.0.0.1", *offer));
}

// A stone or pass the peer sends on the user's turn would be played for the user: it is not
// played at all. The host's clock snapshot after them shows they were handled.
TEST_F(AppLanTest, APeersStoneOrPassOnTheUsersTurnIsIgnored) {
    LanPeer sato("佐藤", "1級", 1400);
    sato.broadcast_interval_ms = 3600 * 1000;
    ASSERT_TRUE(sato.host(MatchSettings{600, 30, 5, 6.5, "byoyomi", 0}, true, endpoints));
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed("佐藤"); }, kWaitMs));
    app->_current_offer_dialog->select_key("佐藤");
    app->_current_offer_dialog->_on_accept();
    ASSERT_TRUE(QTest::qWaitFor([&] { return board().net_mode; }, kWaitMs));
    ASSERT_TRUE(sato.wait_joined());
    ASSERT_EQ(board().my_color, BLACK);

    ASSERT_TRUE(sato.send({{"type", "move"}, {"x", 15}, {"y", 15}}));
    ASSERT_TRUE(sato.send({{"type", "pass"}}));
    ASSERT_TRUE(sato.send({{"type", "pass"}}));
    ASSERT_TRUE(sato.send(
        {{"type", "clock"}, {"clk", {{"b", {{"remaining", 577}}}, {"w", {{"remaining", 599}}}}}}));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return board().timer_black && clock_state(*board().timer_black).remaining == 577; },
        kWaitMs));
    EXPECT_TRUE(board().game.move_history.empty()) << "the peer played on the user's turn";
    EXPECT_FALSE(board().game.game_over);

    // On its own turn the peer's stone is played.
    board().play_point(3, 3);
    ASSERT_TRUE(sato.next("move"));
    ASSERT_TRUE(sato.send({{"type", "move"}, {"x", 15}, {"y", 15}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return board().game.move_history.size() == 2; }, kWaitMs));
    EXPECT_EQ(board().game.move_history[1].player, WHITE);
}

// A joiner that trickles its first frame a byte at a time (or announces a long frame and
// sends little of it) does not keep another from joining the App's offer.
TEST_F(AppLanTest, AJoinerThatTricklesHoldsNobodyUp) {
    app->start_hosting(MatchSettings{}, [] {});
    const auto offer = app_offer();
    ASSERT_TRUE(offer);
    std::string error;
    lan::Socket slow = lan::connect_tcp("127.0.0.1", *offer->first.port, 5000, error);
    ASSERT_TRUE(slow.valid()) << error;
    std::atomic<bool> trickling{true};
    std::thread trickle([&] {
        const std::string header("\x00\x10\x00\x00", 4);  // 1 MiB to come
        ::send(slow.fd(), header.data(), header.size(), MSG_NOSIGNAL);
        while (trickling) {
            ::send(slow.fd(), " ", 1, MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // connected first
    LanPeer sato("佐藤", "1級", 1400);
    std::optional<lan::GameStart> start;
    // The App answers on the UI thread: the join runs beside the event loop.
    std::thread joiner([&] { start = sato.join(offer->second, offer->first); });
    const bool started = QTest::qWaitFor([&] { return board().net_mode; }, kWaitMs);
    joiner.join();
    trickling = false;
    trickle.join();
    EXPECT_TRUE(started && start) << "the trickling joiner held the App's offer";
}

// A frame nested half a million deep is no message: the connection ends, as for a peer that
// left, and the App carries on.
TEST_F(AppLanTest, APeersDeeplyNestedFrameEndsTheGameCleanly) {
    app->start_hosting(MatchSettings{}, [] {});
    const auto offer = app_offer();
    ASSERT_TRUE(offer);
    lan::JoinResult joined;
    std::thread joiner([&] {
        joined = lan::join_lan_game(offer->second, *offer->first.port,
                                    lan::match_accept("佐藤", "1級", 1400));
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return board().net_mode; }, kWaitMs));
    joiner.join();
    ASSERT_TRUE(joined.start) << joined.error;
    const std::string body = R"({"type":"move","x":)" + std::string(500000, '[') +
                             std::string(500000, ']') + R"(,"y":3})";
    const std::uint32_t size = static_cast<std::uint32_t>(body.size());
    std::string frame{static_cast<char>(size >> 24), static_cast<char>((size >> 16) & 0xFF),
                      static_cast<char>((size >> 8) & 0xFF), static_cast<char>(size & 0xFF)};
    frame += body;
    ASSERT_EQ(::send(joined.connection.fd(), frame.data(), frame.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(frame.size()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !board().net_mode; }, kWaitMs))
        << "the nested frame did not end the game";
    const std::vector<QString> texts = visible_message_box_texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), QString::fromStdString(L("msg_disconnected"))),
              texts.end());
    EXPECT_TRUE(board().game.move_history.empty());
}

// Sends `text` to the LAN's broadcast address from the loopback address `from`, as another
// machine on the network would.
bool send_from(const std::string& from, int port, const std::string& text) {
    lan::Socket socket = lan::open_broadcast_sender();
    sockaddr_in own{};
    own.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &own.sin_addr);
    if (!socket.valid() ||
        ::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&own), sizeof own) != 0) {
        return false;
    }
    return lan::send_datagram_on(socket.fd(), lan::lan_endpoints().broadcast_address, port, text);
}

// Another machine using a listed name is not heard: its offer neither replaces the LAN offer
// it copies nor a server offer, and its notice that the offer is gone drops nothing.
TEST_F(AppLanTest, OffersAndNoticesUnderAListedNameFromAnotherMachineAreIgnored) {
    app->open_match_dialog({});
    QPointer<MatchDialog> dialog = app->_current_match_dialog;
    ASSERT_TRUE(dialog);
    const auto entry = [&](const std::string& name) -> std::optional<Json> {
        if (!dialog) return std::nullopt;
        for (const Json& offer : dialog->get_offers()) {
            if (offer_key(offer) == name) return offer;
        }
        return std::nullopt;
    };
    LanPeer sato("佐藤", "1級", 1400);
    sato.broadcast_interval_ms = 3600 * 1000;
    ASSERT_TRUE(sato.host(MatchSettings{}, true, endpoints));
    ASSERT_TRUE(QTest::qWaitFor([&] { return entry("佐藤").has_value(); }, kWaitMs));
    dialog->add_cloud_offer(offer_record(lan::LanOffer{"鈴木", "2段", 1600, MatchSettings{}, {}}));
    ASSERT_TRUE(entry("鈴木"));

    const std::string impostor = "127.0.0.2";
    for (const char* name : {"佐藤", "鈴木"}) {
        ASSERT_TRUE(send_from(impostor, endpoints.offer_port,
                              lan::match_offer_datagram({name, "9段", 2800, MatchSettings{}, 9})));
    }
    ASSERT_TRUE(send_from(impostor, endpoints.taken_port,
                          lan::match_taken_datagram({"佐藤", std::nullopt})));
    // What a listener hears comes in order: once a later offer and notice have taken effect,
    // so have the impostor's.
    ASSERT_TRUE(lan::send_datagram(
        endpoints.broadcast_address, endpoints.offer_port,
        lan::match_offer_datagram({"田中", "1級", 1400, MatchSettings{}, 1234})));
    ASSERT_TRUE(QTest::qWaitFor([&] { return entry("田中").has_value(); }, kWaitMs));
    ASSERT_TRUE(lan::send_datagram(endpoints.broadcast_address, endpoints.taken_port,
                                   lan::match_taken_datagram({"田中", std::nullopt})));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !entry("田中"); }, kWaitMs));

    const auto listed_sato = entry("佐藤");
    ASSERT_TRUE(listed_sato) << "a notice from another machine dropped the offer";
    EXPECT_EQ((*listed_sato)["_addr"], "127.0.0.1");
    EXPECT_EQ((*listed_sato)["port"], sato.port());
    const auto listed_suzuki = entry("鈴木");
    ASSERT_TRUE(listed_suzuki);
    EXPECT_TRUE((*listed_suzuki)["_addr"].is_null()) << "a LAN datagram replaced a server offer";
}

}  // namespace
}  // namespace jorvo::test
