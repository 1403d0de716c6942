#pragma once
// Online play end to end: the real App, offscreen and logged in through its login screen, and a
// headless second player, both on the one game server of this test binary. The App reaches the
// server through a forwarder that can cut its connections; the headless players connect
// directly. Every test makes its own accounts.

#include <gtest/gtest.h>

#include <QPointF>
#include <QString>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "core/move.h"
#include "language_guard.h"
#include "net/api_records.h"
#include "server_process.h"
#include "tcp_forwarder.h"
#include "test_client.h"

class QMessageBox;

namespace jorvo::online {

using Json = nlohmann::json;

// Set by main: the server (run from the staged install tree, so the referee has its engine)
// and the forwarder the App's address points at.
extern test::ServerProcess* shared_server;
extern test::TcpForwarder* forwarder;

inline constexpr int kWaitMs = 60000;
inline constexpr const char* kPassword = "online-pass-9";

// A handle no other test of this run uses: the stem with a serial number.
std::string fresh_handle(const std::string& stem);
// An account made by the administrator command with the rating given.
void make_account(const std::string& handle, double elo);
// A login token for the account, asked of the server directly.
std::string login_token(const std::string& handle);
// The rating the server holds for the account now (read through a new login).
std::optional<double> server_rating(const std::string& handle);
// Whether the server's rating of the account becomes `expected` within several seconds (an
// upload runs in the background of the App).
bool server_rating_becomes(const std::string& handle, double expected);

// The records the server keeps of the account's games, once there are at least `count` of them
// (waited for); fewer when they do not come.
std::vector<net::ServerRecordRow> wait_for_records(const std::string& handle, std::size_t count);
// The SGF text of one of the account's records on the server; empty when it cannot be read.
std::string record_sgf(const std::string& handle, std::int64_t game_id);

// The game's terms as the headless player offers them (seconds).
Json byoyomi_terms(int main_time, int byo_time, int periods, double komi = 6.5);

// Spins the event loop until the client holds a message of the type (matching `accept`), then
// takes it; nothing after the limit.
std::optional<Json> await(test::TestClient& client, const std::string& type,
                          const std::function<bool(const Json&)>& accept = nullptr,
                          int limit_ms = kWaitMs);

// The texts of the canvas items carrying `tag`, joined by "|".
QString canvas_texts(const GoBoard& board, const char* tag);
// The running engine processes started by this test program in `mode` ("gtp", "analysis").
int engine_children(const std::string& mode);

// A visible message box (QMessageBox) with the title, or null.
QMessageBox* message_box_titled(const QString& title);
void close_message_boxes();

class OnlineTest : public ::testing::Test {
  protected:
    void TearDown() override;

    // A new App whose connection retries after `retry` (quickly unless a test needs time
    // while it is away), logged in as `handle` through the login screen, on the game screen and
    // connected to the server.
    App& open_app(const std::string& handle,
                  std::chrono::milliseconds retry = std::chrono::milliseconds(200));
    // Closes the App as the user would and destroys it, mid-game or not.
    void close_app();
    // A headless player of a new account, logged in.
    test::TestClient& open_headless(const std::string& handle, double elo = 1500);
    // The headless player again, on a new connection under the same account (as after a lost
    // connection); the old connection must be gone.
    test::TestClient& reopen_headless(test::TestClient& old);

    GoBoard& board() { return *app->go_board; }
    bool app_to_move() const;
    // Clicks the board point on the App's canvas, as the user would.
    void click_point(int x, int y);

    // The App offers through the match dialog (opened from the board's Match button) with the
    // dialog's time choices; the headless player accepts; both are in the game afterwards.
    void app_offers(test::TestClient& peer, const QString& main_time, const QString& byo_time,
                    const QString& periods, double peer_elo = 1500);
    // The headless player offers; the App's offers dialog opens and the App accepts.
    void peer_offers(test::TestClient& peer, const Json& terms);

    // Plays stones alternately from the two lists, each side when it is its turn: the App's by
    // clicks on its board, the peer's through the server. Each stone is seen arrive on the other
    // side before the next one.
    void play_stones(test::TestClient& peer, const std::vector<Point>& app_points,
                     const std::vector<Point>& peer_points);
    // One stone of the peer, waited for until the App's board has it.
    void peer_plays(test::TestClient& peer, Point point);
    // One stone of the App, waited for until the peer has it.
    void app_plays(test::TestClient& peer, Point point);

    // Clicks the OK button of the message box drawn on the App's canvas.
    void press_board_message_ok();
    // Whether the App comes to show `elo`, the rating the server tells it it stored.
    bool app_rating_becomes(double elo);
    // Waits for the message box drawn on the canvas and returns its text.
    QString board_message();

    // Rewrites one key of the server's own settings file (it reads it again when it changes).
    void set_server_config(const std::string& key, const Json& value);

    jorvo::testing::LanguageGuard language_;
    std::unique_ptr<App> app;
    std::string app_handle;
    std::vector<std::unique_ptr<test::TestClient>> peers_;
};

}  // namespace jorvo::online
