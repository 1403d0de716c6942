// jorvo_server admin tournament …

#include <charconv>
#include <cstdio>

#include "cli/admin_commands.h"
#include "cli/commands.h"

namespace jorvo::server {

namespace {

// Accepts only a positive number that fills the whole text: "12" gives 12, while "", "12a", "0"
// and "-3" give nothing. A number too large for 64 bits sets ec and is refused as well.
std::optional<std::int64_t> parse_id(const std::string& text) {
    std::int64_t id = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (ec != std::errc() || end != text.data() + text.size() || id <= 0) return std::nullopt;
    return id;
}

int done(const TournamentStep& step) {
    return report(step.ok, step.text);
}

}  // namespace

// The word "tournament" is already removed, so words[0] is the step and words[1] the ID. "list"
// and "create" come first because they take no ID; the steps after them share one ID check.
int run_tournament_admin(ServerContext& context, const Arguments& args) {
    const auto& words = args.positional();
    if (words.empty()) return admin_usage_error("tournament needs a step");
    const auto& step = words[0];
    auto& service = *context.tournaments;

    if (step == "list") {
        auto text = service.describe_all();
        if (!text) return report(false, "the server's storage failed (see the log)");
        std::printf("%s", text->c_str());
        return kExitOk;
    }
    if (step == "create") {
        if (words.size() != 2) return admin_usage_error("tournament create NAME");
        TournamentTerms terms;
        terms.name_prefix = words[1];
        // One variable serves the four reads, so a single unreadable term stops the creation. An
        // absent term takes its default instead and leaves this untouched.
        bool bad = false;
        terms.main_time_s = static_cast<int>(args.integer("main-sec", bad).value_or(600));
        terms.byoyomi_s = static_cast<int>(args.integer("byoyomi-sec", bad).value_or(30));
        terms.byoyomi_count = static_cast<int>(args.integer("byoyomi-count", bad).value_or(5));
        terms.komi = args.number("komi", bad).value_or(6.5);
        if (bad) return admin_usage_error("bad tournament terms");
        return done(service.create(terms));
    }

    if (words.size() < 2) return admin_usage_error("tournament " + step + " ID ...");
    auto id = parse_id(words[1]);
    if (!id) return admin_usage_error("bad tournament id " + words[1]);

    if (step == "enter") {
        if (words.size() < 3) return admin_usage_error("tournament enter ID HANDLE...");
        // A refused handle does not stop the rest. With three handles and the second refused, the
        // first and third are still tried, each with its own printed line, and the exit status is
        // 1.
        int status = kExitOk;
        for (std::size_t i = 2; i < words.size(); ++i) {
            if (done(service.enter(*id, words[i])) != kExitOk) status = kExitFailure;
        }
        return status;
    }
    // Without --at the service receives an empty string as the time.
    if (step == "start") return done(service.start(*id, args.option("at").value_or("")));
    if (step == "win" || step == "lose") {
        if (words.size() != 3) return admin_usage_error("tournament " + step + " ID HANDLE");
        const auto next_at = args.option("next-at").value_or("");
        return done(step == "win" ? service.record_win(*id, words[2], next_at)
                                  : service.record_loss(*id, words[2], next_at));
    }
    if (step == "schedule") {
        if (words.size() != 3) return admin_usage_error("tournament schedule ID WHEN");
        return done(service.schedule(*id, words[2]));
    }
    if (step == "cancel") return done(service.cancel(*id));
    return admin_usage_error("unknown tournament step " + step);
}

}  // namespace jorvo::server
