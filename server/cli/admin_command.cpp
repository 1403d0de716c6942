// jorvo_server admin: accounts, settings and tournaments of one data folder. Works beside a
// running server (the database is shared; settings files are re-read by the server on change).

#include <cstdio>
#include <iostream>

#include "cli/admin_commands.h"
#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/server_context.h"
#include "logs/server_log.h"
#include "storage/pg_storage.h"

namespace jorvo::server {

const char* const kAdminUsage =
    "usage: jorvo_server admin --data DIR [--database URI] <command> [...]\n"
    "  --database URI                  the server's PostgreSQL database, as given to serve\n"
    "  create-user HANDLE [--email E] [--real-name N] [--elo X] [--rank R] [--language L]\n"
    "              [--robot]           the password is read from the first line of input\n"
    "  reset-password HANDLE           the new password is read from the first line of input\n"
    "  make-robot HANDLE [--off]       marks (or unmarks) an account as a robot\n"
    "  show-settings | set-setting KEY VALUE | unset-setting KEY\n"
    "                                  the settings served to clients (VALUE as JSON, else text)\n"
    "  show-config | set-config KEY VALUE | unset-config KEY\n"
    "                                  the server's own configuration (mail, limits)\n"
    "  tournament create NAME [--main-sec N] [--byoyomi-sec N] [--byoyomi-count N] [--komi X]\n"
    "  tournament enter ID HANDLE...\n"
    "  tournament start ID [--at YYYY-MM-DDTHH:MM]\n"
    "  tournament win ID HANDLE [--next-at ...] | tournament lose ID HANDLE [--next-at ...]\n"
    "  tournament schedule ID YYYY-MM-DDTHH:MM | tournament cancel ID | tournament list\n";

// Prints the problem and then the whole usage text to stderr. The exit code is separate from the
// one for a command that was understood but failed, so scripts can tell the two apart.
int admin_usage_error(const std::string& problem) {
    std::fprintf(stderr, "jorvo_server admin: %s\n%s", problem.c_str(), kAdminUsage);
    return kExitUsage;
}

// Success goes to stdout and failure to stderr, and the return value is the process exit code, so
// commands can end with return report(...).
int report(bool ok, const std::string& text) {
    std::fprintf(ok ? stdout : stderr, "%s\n", text.c_str());
    return ok ? kExitOk : kExitFailure;
}

// A refusal prints the outcome's own message, while a storage failure gets a fixed text. The
// success text is used only for Done.
int report(const Outcome& outcome, const std::string& success_text) {
    switch (outcome.kind) {
        case Outcome::Kind::Done:
            return report(true, success_text);
        case Outcome::Kind::Refused:
            return report(false, outcome.message);
        case Outcome::Kind::Failed:
            break;
    }
    return report(false, "the server's storage failed (see the log)");
}

namespace {

// Options that take no value. Both the Arguments parser and without_first_positional get this set;
// a flag missing here would swallow the next word as its value.
const std::set<std::string> kAdminFlags = {"robot", "off"};

// Drops the command name and keeps the rest in order, so that a command sees only its own
// operands. The name can't simply be taken off the front, as options may precede it: "--data d
// create-user --robot bob" becomes "--data d --robot bob".
std::vector<std::string> without_first_positional(const std::vector<std::string>& words,
                                                  const std::set<std::string>& flags) {
    std::vector<std::string> rest;
    bool removed = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const auto& word = words[i];
        // A bare "--" is too short to be an option and counts as a positional word.
        const bool is_option = word.size() > 2 && word.rfind("--", 0) == 0;
        if (is_option) {
            rest.push_back(word);
            const auto name = word.substr(2);
            // An option written as --name value brings its value along; otherwise that value would
            // be taken for the command, as "d" would be in "--data d create-user". With
            // --name=value, or for a flag, the next word is left for the loop to judge.
            if (name.find('=') == std::string::npos && !flags.count(name) && i + 1 < words.size()) {
                rest.push_back(words[++i]);
            }
        } else if (!removed) {
            removed = true;
        } else {
            rest.push_back(word);
        }
    }
    return rest;
}

// Passwords never go on the command line, where every user of the machine can read them.
std::optional<std::string> read_password_line() {
    std::string line;
    if (!std::getline(std::cin, line)) return std::nullopt;
    // getline strips only the newline, so input with Windows line ends would leave a carriage
    // return as part of the password. Other characters, spaces included, are kept.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

int create_user(ServerContext& context, const Arguments& args) {
    if (args.positional().size() != 1) return admin_usage_error("create-user HANDLE");
    bool bad = false;
    Registration form;
    form.handle_name = args.positional()[0];
    form.email = args.option("email").value_or("");
    form.real_name = args.option("real-name").value_or("");
    form.rank = args.option("rank").value_or("");
    form.language = args.option("language").value_or("ja");
    // The parser reports an unreadable number through bad, which is checked once the form is
    // filled; without the option the value is 0.
    form.elo = args.number("elo", bad).value_or(0);
    form.is_bot = args.flag("robot");
    if (bad) return admin_usage_error("bad --elo");
    // Read after the argument checks, so a usage error returns without waiting for input. Only the
    // end of input without a line counts as no password; an empty line is passed on to the account
    // service.
    auto password = read_password_line();
    if (!password) return report(false, "no password on the input");
    form.password = *password;
    return report(context.accounts->register_account(form, true),
                  "account " + form.handle_name + " created");
}

int reset_password(ServerContext& context, const Arguments& args) {
    if (args.positional().size() != 1) return admin_usage_error("reset-password HANDLE");
    // The handle isn't looked up first; whatever set_password returns, such as a refusal, is what
    // the user sees.
    auto password = read_password_line();
    if (!password) return report(false, "no password on the input");
    return report(context.accounts->set_password(args.positional()[0], *password),
                  "password of " + args.positional()[0] + " replaced");
}

int make_robot(ServerContext& context, const Arguments& args) {
    if (args.positional().size() != 1) return admin_usage_error("make-robot HANDLE");
    auto user = context.storage->find_user(args.positional()[0]);
    // A failed lookup and an unknown handle are reported separately, and the value is dereferenced
    // only after both tests.
    if (user.failed) return report(false, "the server's storage failed (see the log)");
    if (!user.value) return report(false, "no account named " + args.positional()[0]);
    // Without --off the account is marked, with it unmarked. Repeating the command is not treated
    // as an error here.
    const bool robot = !args.flag("off");
    if (!context.storage->set_is_bot(user.value->id, robot)) return report(false, "not changed");
    return report(true, user.value->handle_name + (robot ? " is a robot" : " is not a robot"));
}

// Parsing with exceptions off gives a discarded value for text that isn't JSON, which is then
// stored as a string. So 12 becomes a number, true a boolean and hello a string; to store the
// digits 12 as text, the argument must carry its own JSON quotes.
nlohmann::json value_from_text(const std::string& text) {
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    return parsed.is_discarded() ? nlohmann::json(text) : parsed;
}

// Serves both the settings and the configuration file. The command's prefix alone picks the
// action: show-, set-, and anything else means removal, so run_admin must pass only those three
// kinds.
int edit_json_file(JsonFile& file, const std::string& command, const Arguments& args,
                   bool hide_secrets) {
    const auto& words = args.positional();
    if (command.rfind("show-", 0) == 0) {
        // A copy, so the masking below changes what is printed and never the file's own values.
        auto object = file.current();
        for (const char* key : {"smtp_password", "cluster_secret"}) {
            if (hide_secrets && object.contains(key)) object[key] = "***";
        }
        for (const char* key : {"database", "redis"}) {
            if (hide_secrets && object.contains(key) && object[key].is_string()) {
                object[key] = redacted_database_uri(object[key].get<std::string>());
            }
        }
        // Invalid UTF-8 in a value is printed with replacement characters; the default handler
        // would throw instead.
        std::printf("%s\n",
                    object.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
        return kExitOk;
    }
    if (command.rfind("set-", 0) == 0) {
        if (words.size() != 2) return admin_usage_error(command + " KEY VALUE");
        return report(file.set(words[0], value_from_text(words[1])), words[0] + " set");
    }
    if (words.size() != 1) return admin_usage_error(command + " KEY");
    // Removal is a set with null. A set command given the JSON text null therefore passes the same
    // value, although it reports the key as set.
    return report(file.set(words[0], nullptr), words[0] + " removed");
}

}  // namespace

// Parses the words twice: first whole, to find the data folder and the command, then without the
// command name, so each handler finds its operands from index 0. For "tournament enter 3 bob" the
// tournament code gets enter, 3 and bob.
int run_admin(const std::vector<std::string>& words) {
    const Arguments args(words, kAdminFlags);
    if (!args.problem().empty()) return admin_usage_error(args.problem());
    auto data = args.option("data");
    if (!data || data->empty()) return admin_usage_error("--data is required");
    if (args.positional().empty()) return admin_usage_error("a command is required");
    const auto command = args.positional().front();
    const Arguments command_args(without_first_positional(words, kAdminFlags), kAdminFlags);

    // Comes after the usage checks, so an incomplete command line returns before logging starts,
    // and before the context opens, so that logging is already set up while it does.
    start_server_logging(std::filesystem::path(*data) / "logs");
    std::string error;
    auto context = ServerContext::open(*data, error, args.option("database").value_or(""));
    if (!context) return report(false, "jorvo_server: " + error);

    if (command == "create-user") return create_user(*context, command_args);
    if (command == "reset-password") return reset_password(*context, command_args);
    if (command == "make-robot") return make_robot(*context, command_args);
    // The command names are compared in full here, which is what lets edit_json_file look at the
    // prefix only. The last argument turns masking off for settings that are served to clients
    // anyway, and on for the server's own configuration below.
    if (command == "show-settings" || command == "set-setting" || command == "unset-setting") {
        return edit_json_file(*context->public_settings, command, command_args, false);
    }
    if (command == "show-config" || command == "set-config" || command == "unset-config") {
        return edit_json_file(*context->server_config, command, command_args, true);
    }
    if (command == "tournament") return run_tournament_admin(*context, command_args);
    // An unknown command is noticed only here, after the data folder has been opened; if opening
    // fails, that error is reported instead.
    return admin_usage_error("unknown command " + command);
}

}  // namespace jorvo::server
