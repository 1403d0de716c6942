// SIGKILL in the middle of a stream of registrations and language changes: after a restart
// every acknowledged change is there and the database is sound.

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "net/api_accounts.h"
#include "net/api_common.h"
#include "net/http_client.h"
#include "net/url_encoding.h"
#include "server_process.h"

namespace jorvo::test {
namespace {

TEST(Durability, AcknowledgedChangesSurviveSigkill) {
    ServerProcess server;
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(create_user(server, "speaker", "secret1", 1500));
    const auto token =
        net::api_login(server.base_url(), "speaker", "secret1").body.value("token", "");
    ASSERT_FALSE(token.empty());
    const auto base = server.base_url();

    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::set<std::string> acknowledged_users;
    std::string acknowledged_language = "ja";
    // Values sent since the last acknowledgement: any of them may have landed unacknowledged.
    std::set<std::string> in_flight_languages;

    std::thread registrations([&] {
        for (int i = 0; !stop; ++i) {
            net::RegistrationRequest form;
            form.real_name = "Durable";
            form.handle_name = "user" + std::to_string(i);
            form.password = "pass" + std::to_string(i);
            form.rank = "1級";
            form.elo = 1950;
            form.email = "user@example.com";
            form.language = "ja";
            auto answer = net::api_register(base, form);
            if (answer.success()) {
                std::lock_guard lock(mutex);
                acknowledged_users.insert(form.handle_name);
            }
        }
    });
    std::thread languages([&] {
        const char* const cycle[] = {"en", "zh", "ko", "ja"};  // each differs from the last
        for (int i = 0; !stop; ++i) {
            const std::string next = cycle[i % 4];
            {
                std::lock_guard lock(mutex);
                in_flight_languages.insert(next);
            }
            auto answer = net::to_api_answer(net::http_put_json(
                net::api_url(base, "/api/user/language"),
                {{"handle_name", "speaker"}, {"language", next}, {"token", token}}, 5));
            if (answer.success()) {
                std::lock_guard lock(mutex);
                acknowledged_language = next;
                in_flight_languages.clear();
            }
        }
    });

    // Let a good number of changes land, then kill the server in the middle of the stream.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard lock(mutex);
            if (acknowledged_users.size() >= 15) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    server.kill_hard();
    stop = true;
    registrations.join();
    languages.join();
    ASSERT_GE(acknowledged_users.size(), 1u);

    ASSERT_TRUE(server.start());
    {
        SQLite::Database db((server.data_dir() / "jorvo_server.db").string(),
                            SQLite::OPEN_READONLY);
        EXPECT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok");
        std::set<std::string> stored;
        SQLite::Statement query(db, "SELECT handle_name FROM users");
        while (query.executeStep()) stored.insert(query.getColumn(0).getString());
        for (const auto& handle : acknowledged_users) EXPECT_TRUE(stored.count(handle)) << handle;
        const std::string language =
            db.execAndGet("SELECT language FROM users WHERE handle_name = 'speaker'").getString();
        // An update in flight at the kill may or may not have landed; nothing else differs.
        EXPECT_TRUE(language == acknowledged_language || in_flight_languages.count(language))
            << language << " acknowledged " << acknowledged_language;
    }
    // The restarted server works on the recovered data.
    const auto some_user = *acknowledged_users.begin();
    const auto number = some_user.substr(4);
    EXPECT_TRUE(net::api_login(server.base_url(), some_user, "pass" + number).success());
    EXPECT_EQ(server.stop(), 0);
}

}  // namespace
}  // namespace jorvo::test
