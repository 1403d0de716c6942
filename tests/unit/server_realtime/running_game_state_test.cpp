// A running game as it is written for the storage and read back by the process that carries it
// on, and the clocks set again from what it kept.

#include "realtime/running_game_state.h"

#include <gtest/gtest.h>

#include "core/constants.h"

namespace jorvo::server::realtime {
namespace {

using namespace std::chrono_literals;

// The state the writing and reading tests start from. The two players and the two clocks hold
// different values, so a part dropped or swapped between the sides shows up as a mismatch.
RunningGameState a_game() {
    RunningGameState state;
    // The elo has a fraction and differs from the shown elo, so rounding it or mixing up the two
    // fields fails the comparison.
    state.black = {"alice", 1612.5, "2級", false, 1600, "2級"};
    state.white = {"AIロボ初段", 1800, "初段", true, 1800, "初段"};
    state.settings.main_time = 300;
    state.settings.byo_time = 20;
    state.settings.byo_periods = 3;
    state.settings.komi = 6.5;
    state.kind = "tournament";
    state.moves = {MoveRecord::move(BLACK, 3, 3), MoveRecord::move(WHITE, 15, 15),
                   MoveRecord::pass(BLACK)};
    state.black_clock.remaining = 12345ms;
    state.white_clock.remaining = 0ms;
    // White's clock is part way through a period: no main time, 7.5 of the 20 seconds and two of
    // the three periods left, which stays within the settings above.
    state.white_clock.in_byoyomi = true;
    state.white_clock.byo_remaining = 7500ms;
    state.white_clock.byo_periods_left = 2;
    state.extra = {{"room", "robot"}, {"robot_color", WHITE}};
    return state;
}

TEST(RunningGameState, WhatIsWrittenReadsBackWhole) {
    const auto written = a_game();
    const auto read = read_running_game_state(write_running_game_state(written));
    // Stops here when nothing was read, since read is dereferenced from now on.
    ASSERT_TRUE(read);
    for (const auto& [kept, back] :
         {std::pair{&written.black, &read->black}, std::pair{&written.white, &read->white}}) {
        EXPECT_EQ(back->handle, kept->handle);
        EXPECT_EQ(back->elo, kept->elo);
        EXPECT_EQ(back->rank, kept->rank);
        EXPECT_EQ(back->is_bot, kept->is_bot);
        EXPECT_EQ(back->shown_elo, kept->shown_elo);
        EXPECT_EQ(back->shown_rank, kept->shown_rank);
    }
    EXPECT_EQ(read->settings, written.settings);
    EXPECT_EQ(read->kind, "tournament");
    EXPECT_EQ(read->moves, written.moves);
    EXPECT_EQ(read->black_clock.remaining, 12345ms);
    EXPECT_EQ(read->white_clock.remaining, 0ms);
    EXPECT_TRUE(read->white_clock.in_byoyomi);
    EXPECT_EQ(read->white_clock.byo_remaining, 7500ms);
    EXPECT_EQ(read->white_clock.byo_periods_left, 2);
    EXPECT_EQ(read->extra, written.extra);
    // A game between people has nothing beyond.
    auto people = a_game();
    // Null has to come back as null; an empty object would fail is_null().
    people.extra = nullptr;
    EXPECT_TRUE(read_running_game_state(write_running_game_state(people))->extra.is_null());
}

TEST(RunningGameState, TextThisServerDidNotWriteIsRefused) {
    const std::string good = write_running_game_state(a_game());
    // Parses the good text anew and replaces one top-level member, so a refusal comes from that
    // member and not from an earlier change.
    auto with = [&](const char* key, const nlohmann::json& value) {
        auto text = nlohmann::json::parse(good);
        text[key] = value;
        return text.dump();
    };
    for (const auto& text :
         {std::string(), std::string("not json"), std::string("[]"), with("format", 2),
          with("moves", {{"move", 3, 1, 1}}), with("moves", {{"jump", 1, 1, 1}}),
          with("black", "alice"), with("white_clock", nlohmann::json::object())}) {
        EXPECT_FALSE(read_running_game_state(text)) << text;
    }
}

TEST(RunningGameState, ClocksSetAgainStayWithinTheirTerms) {
    MatchSettings terms;
    terms.main_time = 60;
    terms.byo_time = 10;
    terms.byo_periods = 3;
    MeasuredClock clock(terms);
    MeasuredClock::Reading kept;
    kept.remaining = 0ms;
    kept.in_byoyomi = true;
    kept.byo_remaining = 4200ms;
    kept.byo_periods_left = 2;
    clock.restore(kept);
    EXPECT_EQ(clock.reading().byo_remaining, 4200ms);
    EXPECT_EQ(clock.reading().byo_periods_left, 2);
    // It runs on from there: the period's 4.2 s, then the next period.
    ASSERT_TRUE(clock.charge(5s));
    // The 4.2 seconds used up the current period and brought the count from 2 to 1; the other 0.8
    // ran in the next one, so the clock had not run out.
    EXPECT_EQ(clock.reading().byo_periods_left, 1);
    // A kept state beyond the terms (a damaged row) is held to them.
    kept.byo_remaining = 1h;
    kept.byo_periods_left = 99;
    // Restoring replaces the state as it stands: the count goes up from 1 again, but 99 is cut to
    // the 3 periods of the terms and the hour to their 10 seconds.
    clock.restore(kept);
    EXPECT_EQ(clock.reading().byo_remaining, 10s);
    EXPECT_EQ(clock.reading().byo_periods_left, 3);
}

}  // namespace
}  // namespace jorvo::server::realtime
