/*
 * Carries one transfer across a process boundary as text. helper_arguments and
 * encode_helper_answer write the two directions, parse_helper_arguments and decode_helper_answer
 * read them back, so a change to a flag or to the answer's layout has to be made on both sides of
 * its pair. run_fetch_helper joins the steps: it turns arguments into a request, runs it through
 * update::fetch_text or http_request_in_process, and prints the encoded result. Both readers
 * return nullopt rather than a partly filled value.
 */
#include "net/fetch_wire.h"

#include <charconv>
#include <cstdio>
#include <sstream>

#include "net/http_client.h"

namespace jorvo::net {

namespace {

// 17 significant digits bring a double back unchanged from text; the stream's default of 6 would
// turn 0.1234567 into 0.123457.
std::string number_text(double value) {
    std::ostringstream out;
    out.precision(17);
    out << value;
    return out.str();
}

// std::stod throws when there is no number or it is out of range, and stops quietly at trailing
// text. Comparing `used` with the length catches the latter: "5s" uses 1 of 2 characters and is
// refused.
bool parse_double(const std::string& text, double& value) {
    try {
        std::size_t used = 0;
        value = std::stod(text, &used);
        return used == text.size();
    } catch (...) {
        return false;
    }
}

// from_chars skips no blanks and reports overflow as an error, so the text has to be the number
// and nothing else: "12x" stops before the x and fails, as does empty text.
template <class Number>
bool parse_whole(const std::string& text, Number& value) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end;
}

// The answer is split at line ends, so a break inside the error would push the body out of its
// place on the third line.
std::string one_line(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return text;
}

// Takes lower-case digits only, which is what encode_helper_answer writes; -1 marks anything else,
// 'A' to 'F' included.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The failure kind travels as its number; record_result turns it back into the enum.
HelperAnswer fetch_record(const HelperRequest& request) {
    const update::FetchResult got = update::fetch_text(request.url, request.options);
    return {got.ok, static_cast<long>(got.failure), got.bytes, got.error, got.body};
}

// Goes straight to the in-process sender, so a delegate installed with set_http_request_delegate
// is not consulted here.
HelperAnswer send_http_request(const HelperRequest& request, std::string body) {
    HttpRequest http;
    http.method = request.method;
    http.url = request.url;
    http.body = std::move(body);
    http.timeout_s = request.options.timeout_s;
    http.follow_redirects = request.follow_redirects;
    http.ca_file = request.options.ca_file;
    for (const auto& [name, value] : request.options.headers) http.headers.push_back({name, value});
    const HttpResult got = http_request_in_process(http);
    return {got.ok, got.status, got.body.size(), got.error, got.body};
}

}  // namespace

// The kind comes first and the URL last because the parser finds both by position. A plain GET
// with a 5 second timeout gives: http --timeout 5 --method GET URL. Options of the other kind are
// left out, since the parser refuses them.
std::vector<std::string> helper_arguments(const HelperRequest& request) {
    const update::FetchOptions& o = request.options;
    const bool record = request.kind == HelperRequest::Kind::Record;
    std::vector<std::string> args{record ? "record" : "http", "--timeout",
                                  number_text(o.timeout_s)};
    if (!record) {
        args.insert(args.end(), {"--method", request.method});
        if (request.body_on_stdin) args.push_back("--body-on-stdin");
        if (request.follow_redirects) args.push_back("--follow-redirects");
        if (!o.ca_file.empty()) args.insert(args.end(), {"--ca-file", o.ca_file});
    }
    if (record) {
        args.insert(args.end(), {"--deadline", number_text(o.deadline_s)});
        if (!o.user_agent.empty()) args.insert(args.end(), {"--user-agent", o.user_agent});
        if (!o.ca_file.empty()) args.insert(args.end(), {"--ca-file", o.ca_file});
        if (o.max_bytes != 0) args.insert(args.end(), {"--max-bytes", std::to_string(o.max_bytes)});
    }
    // Name and value are separate words, so a value with blanks or colons needs no quoting or
    // splitting.
    for (const auto& [name, value] : o.headers) args.insert(args.end(), {"--header", name, value});
    args.push_back(request.url);
    return args;
}

// Flags may come in any order. A repeated flag overwrites the earlier value, while each --header
// adds one more.
std::optional<HelperRequest> parse_helper_arguments(const std::vector<std::string>& arguments) {
    if (arguments.size() < 2) return std::nullopt;
    HelperRequest request;
    if (arguments[0] == "record") {
        request.kind = HelperRequest::Kind::Record;
    } else if (arguments[0] == "http") {
        request.kind = HelperRequest::Kind::Http;
    } else {
        return std::nullopt;
    }
    const bool record = request.kind == HelperRequest::Kind::Record;
    update::FetchOptions& o = request.options;
    const std::size_t last = arguments.size() - 1;  // the URL
    std::size_t i = 1;
    while (i < last) {
        const std::string& flag = arguments[i];
        // Keeps a flag from taking the URL as its value: in "http --timeout URL" last is 2 and i
        // is 1, so values is 0 and the arguments are refused. The loop condition i < last keeps
        // the subtraction from wrapping.
        const std::size_t values = last - i - 1;  // words between the flag and the URL
        if (!record && (flag == "--body-on-stdin" || flag == "--follow-redirects")) {
            (flag == "--body-on-stdin" ? request.body_on_stdin : request.follow_redirects) = true;
            ++i;
            continue;
        }
        if (flag == "--header") {
            if (values < 2) return std::nullopt;
            o.headers.emplace_back(arguments[i + 1], arguments[i + 2]);
            i += 3;
            continue;
        }
        if (values < 1) return std::nullopt;
        const std::string& value = arguments[i + 1];
        bool ok = true;
        if (flag == "--timeout") {
            ok = parse_double(value, o.timeout_s);
        } else if (record && flag == "--deadline") {
            ok = parse_double(value, o.deadline_s);
        } else if (record && flag == "--user-agent") {
            o.user_agent = value;
        } else if (flag == "--ca-file") {
            o.ca_file = value;
        } else if (record && flag == "--max-bytes") {
            ok = parse_whole(value, o.max_bytes);
        } else if (!record && flag == "--method") {
            ok = !value.empty();
            request.method = value;
        } else {
            // Unknown flags end here, and so do those of the other kind, such as --deadline in an
            // http request.
            ok = false;
        }
        if (!ok) return std::nullopt;
        i += 2;
    }
    request.url = arguments[last];
    // A last word starting with "--" is a flag, which means the URL was left out.
    if (request.url.empty() || request.url.starts_with("--")) return std::nullopt;
    return request;
}

// Hexadecimal keeps line breaks and zero bytes in the body from disturbing the three lines, at the
// price of twice the size: "Hi" becomes 4869.
std::string encode_helper_answer(const HelperAnswer& answer) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out = "answer " + std::to_string(answer.ok ? 1 : 0) + " " +
                      std::to_string(answer.code) + " " + std::to_string(answer.bytes) + "\n" +
                      one_line(answer.error) + "\n";
    out.reserve(out.size() + answer.body.size() * 2 + 1);
    // Unsigned, because a negative char shifted right would index before the start of `digits`.
    for (unsigned char c : answer.body) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    out += "\n";
    return out;
}

std::optional<HelperAnswer> decode_helper_answer(const std::string& status_line,
                                                 const std::string& error_line,
                                                 const std::string& body_line) {
    std::istringstream status(status_line);
    std::string word;
    int ok = -1;
    HelperAnswer answer;
    std::string rest;
    // Reading into `rest` must fail: a fifth word makes the line malformed. A body of odd length
    // cannot be whole bytes.
    if (!(status >> word >> ok >> answer.code >> answer.bytes) || word != "answer" ||
        (ok != 0 && ok != 1) || (status >> rest) || body_line.size() % 2 != 0) {
        return std::nullopt;
    }
    // `bytes` is passed on as reported and not compared with the length of the decoded body.
    answer.ok = ok == 1;
    answer.error = error_line;
    answer.body.reserve(body_line.size() / 2);
    for (std::size_t i = 0; i < body_line.size(); i += 2) {
        const int high = hex_value(body_line[i]);
        const int low = hex_value(body_line[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        answer.body += static_cast<char>(high * 16 + low);
    }
    return answer;
}

std::optional<update::FetchResult> record_result(const HelperAnswer& answer) {
    // The range test comes before the cast and takes None and Disk as the ends of the enum; a
    // value placed after Disk would be refused until this test is widened.
    if (answer.code < static_cast<long>(update::FetchFailure::None) ||
        answer.code > static_cast<long>(update::FetchFailure::Disk)) {
        return std::nullopt;
    }
    update::FetchResult result;
    result.ok = answer.ok;
    result.failure = static_cast<update::FetchFailure>(answer.code);
    result.bytes = answer.bytes;
    result.error = answer.error;
    result.body = answer.body;
    return result;
}

// Exit code 0 says that an answer was printed, not that the transfer succeeded; that is the
// answer's `ok`.
int run_fetch_helper(const std::vector<std::string>& arguments, std::FILE* body_source) {
    const auto request = parse_helper_arguments(arguments);
    if (!request) {
        std::fputs(
            "usage: jorvo_fetch record [--timeout S] [--deadline S] [--user-agent TEXT]\n"
            "                          [--ca-file FILE] [--max-bytes N]\n"
            "                          [--header NAME VALUE]... URL\n"
            "       jorvo_fetch http [--method M] [--timeout S] [--body-on-stdin]\n"
            "                        [--follow-redirects] [--ca-file FILE]\n"
            "                        [--header NAME VALUE]... URL\n",
            stderr);
        return 2;
    }
    std::string body;
    // Reads until the input ends, so the sender has to close its side. Without the flag the input
    // is left alone, as waiting on an open one would block the helper.
    if (request->body_on_stdin && body_source) {
        char buffer[65536];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, body_source)) > 0;) {
            body.append(buffer, got);
        }
    }
    const HelperAnswer answer = request->kind == HelperRequest::Kind::Record
                                    ? fetch_record(*request)
                                    : send_http_request(*request, std::move(body));
    const std::string text = encode_helper_answer(answer);
    std::fwrite(text.data(), 1, text.size(), stdout);
    // stdout may still hold the text in its buffer, so a failed write can show up only at the
    // flush.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace jorvo::net
