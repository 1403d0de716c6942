// A test-only stand-in for the engine, for the faults the real engine cannot be made to show.
// Installed as <engine folder>/katago; its behaviour is the first line of "fake_mode" in its
// working folder:
//   die N        read N lines, then exit without answering
//   silent       read everything, answer nothing
//   hung         answer nothing, ignore SIGTERM and the end of input
//   garbage      before each answer write lines that are not answers
//   canned       answer analysis queries with the lines of canned.jsonl in turn (the query's
//                id put in), GTP commands with "= ok"
//   warning      like canned, with a warning line for the same id first
//   slow_after N MS  like canned, but a query of more than N moves is answered only after MS
//                milliseconds (an engine busy with a long count: queries behind it wait too)
//   die_at CMD   GTP: answer "= ok" until a command starting with CMD, then exit without answer
//   answer CMD X GTP: answer X (e.g. "= zz99") to commands starting with CMD, "= ok" to others
//   ignore CMD   GTP: "= ok" until a command starting with CMD, then nothing more (as an engine
//                stuck in a search: not even "quit" is read); the file "ignoring" then holds CMD
// It writes its arguments to fake_args.json, and dies with the process that started it.

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    // A server killed by its test takes its engines along, however long they would sleep.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    std::ifstream mode_file("fake_mode");
    std::string mode = "canned";
    std::getline(mode_file, mode);
    std::vector<std::string> args(argv, argv + argc);
    std::ofstream("fake_args.json") << nlohmann::json(args).dump() << "\n";
    const bool gtp = argc > 1 && std::string(argv[1]) == "gtp";

    std::vector<std::string> canned;
    {
        std::ifstream in("canned.jsonl");
        for (std::string line; std::getline(in, line);) {
            if (!line.empty()) canned.push_back(line);
        }
    }
    if (mode == "hung") {
        signal(SIGTERM, SIG_IGN);
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    int die_after = -1;
    if (mode.rfind("die ", 0) == 0) die_after = std::stoi(mode.substr(4));
    std::string die_at;
    if (mode.rfind("die_at ", 0) == 0) die_at = mode.substr(7);
    std::string ignored;
    if (mode.rfind("ignore ", 0) == 0) ignored = mode.substr(7);
    std::size_t slow_after = 0;
    int slow_ms = 0;
    if (mode.rfind("slow_after ", 0) == 0) {
        const std::string rest = mode.substr(11);
        slow_after = std::stoul(rest);
        slow_ms = std::stoi(rest.substr(rest.find(' ') + 1));
    }
    std::string answer_for, answer_text;
    if (mode.rfind("answer ", 0) == 0) {
        const std::string rest = mode.substr(7);
        const auto space = rest.find(' ');
        answer_for = rest.substr(0, space);
        answer_text = space == std::string::npos ? "=" : rest.substr(space + 1);
    }

    std::size_t answered = 0;
    int read = 0;
    for (std::string line; std::getline(std::cin, line);) {
        ++read;
        if (die_after >= 0 && read >= die_after) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return 3;
        }
        if (mode == "silent") continue;
        if (mode == "garbage") {
            std::cout << "garbage that is no answer\n[1,2]\n{\"no_id\":true}\n\n";
        }
        if (gtp && !die_at.empty() && line.rfind(die_at, 0) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return 3;
        }
        if (gtp && !ignored.empty() && line.rfind(ignored, 0) == 0) {
            // Tells a test that the command has been read, so that what it sends next comes after.
            std::ofstream("ignoring") << line << "\n";
            for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        if (gtp && !answer_for.empty() && line.rfind(answer_for, 0) == 0) {
            std::cout << answer_text << "\n\n" << std::flush;
            continue;
        }
        if (gtp) {
            std::cout << (line == "quit" ? "= " : "= ok") << "\n\n" << std::flush;
            if (line == "quit") return 0;
            continue;
        }
        auto query = nlohmann::json::parse(line, nullptr, false);
        if (query.is_discarded() || canned.empty()) continue;
        if (slow_ms > 0 && query.contains("moves") && query["moves"].size() > slow_after) {
            std::this_thread::sleep_for(std::chrono::milliseconds(slow_ms));
        }
        if (mode == "warning") {
            std::cout
                << nlohmann::json{{"id", query["id"]}, {"field", "x"}, {"warning", "w"}}.dump()
                << "\n";
        }
        auto response = nlohmann::json::parse(canned[answered++ % canned.size()]);
        response["id"] = query["id"];
        std::cout << response.dump() << "\n" << std::flush;
    }
    return 0;
}
