/*
 * Turns a message into Internet mail text and hands it over, either as a file in a folder or
 * through libcurl. ConfiguredMailer reads the configuration for each message and builds a
 * short-lived mailer of one kind or the other; both start from format_mail. The outbox writes a
 * temporary file, syncs and renames it, then prunes the folder, while the SMTP mailer lets libcurl
 * pull the text through a read callback. Neither tries again: a failure is logged and returned as
 * false.
 */
#include "mail/mailer.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

#include "accounts/crypto.h"
#include "logs/server_log.h"

namespace jorvo::server {

namespace fs = std::filesystem;

namespace {

auto& log() {
    static auto channel = server_channel("server.mail");
    return channel;
}

std::string base64(const std::string& text) {
    crypto_ready();
    // This length includes the terminating zero that libsodium writes, which the resize below
    // drops: 3 bytes of text give a size of 5, and 4 characters remain.
    const auto size = sodium_base64_encoded_len(text.size(), sodium_base64_VARIANT_ORIGINAL);
    std::string out(size, '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()),
                      text.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);
    return out;
}

std::string mail_date() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    // The fixed +0000 offset below is right only because the time is broken down as UTC here.
    gmtime_r(&now, &parts);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S +0000", &parts);
    return text;
}

// Line breaks inside header values would start new headers.
std::string one_line(std::string text) {
    std::replace(text.begin(), text.end(), '\r', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// Gives what stands between the angle brackets: in "Go <abc>" they are at 3 and 7, so 3 characters
// from position 4 are taken. Without a full pair the text comes back whole.
std::string address_part(const std::string& from) {
    const auto open = from.find('<');
    const auto close = from.find('>', open == std::string::npos ? 0 : open);
    if (open != std::string::npos && close != std::string::npos) {
        return from.substr(open + 1, close - open - 1);
    }
    return from;
}

}  // namespace

std::string format_mail(const MailMessage& message, const std::string& from) {
    std::string body = message.body;
    std::string crlf_body;
    // Dropping every CR and writing each LF as CRLF brings both line ending styles to the same
    // form; a CR on its own disappears.
    for (char c : body) {
        if (c == '\r') continue;
        if (c == '\n')
            crlf_body += "\r\n";
        else
            crlf_body.push_back(c);
    }
    std::string text;
    text += "From: " + one_line(from) + "\r\n";
    text += "To: " + one_line(message.to) + "\r\n";
    text += "Subject: =?UTF-8?B?" + base64(one_line(message.subject)) + "?=\r\n";
    text += "Date: " + mail_date() + "\r\n";
    text += "Message-ID: <" + random_hex(16) + "@jorvo>\r\n";
    text += "MIME-Version: 1.0\r\n";
    text += "Content-Type: text/plain; charset=UTF-8\r\n";
    text += "Content-Transfer-Encoding: 8bit\r\n\r\n";
    text += crlf_body;
    // The size is tested first because size() - 2 would wrap around for a shorter body and substr
    // would throw. An empty body becomes a single line break.
    if (crlf_body.size() < 2 || crlf_body.substr(crlf_body.size() - 2) != "\r\n") text += "\r\n";
    return text;
}

OutboxMailer::OutboxMailer(fs::path folder, std::string from, int max_mails,
                           std::chrono::seconds max_age)
    : folder_(std::move(folder)),
      from_(std::move(from)),
      max_mails_(std::max(1, max_mails)),
      max_age_(max_age) {}

// Removes by age first, then by number. The mail at `newest` is skipped but takes one of the
// places: with max_mails_ 3 and five other young mails, keep_older is 2 and the three oldest go.
void OutboxMailer::prune(const fs::path& newest) {
    struct Mail {
        fs::path path;
        fs::file_time_type time;
    };
    std::vector<Mail> mails;
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    int removed = 0;
    for (const auto& entry : fs::directory_iterator(folder_, ec)) {
        const auto& path = entry.path();
        const auto name = path.filename().string();
        // Temporary files of writes that never finished count like mails.
        const bool mail =
            path.extension() == ".eml" || (name.starts_with(".") && name.ends_with(".eml.tmp"));
        if (!mail || path == newest) continue;
        std::error_code time_ec;
        const auto time = entry.last_write_time(time_ec);
        // A file whose time cannot be read, perhaps because it has just vanished, is neither
        // removed nor counted.
        if (time_ec) continue;
        if (now - time > max_age_) {
            if (fs::remove(path, time_ec)) ++removed;
            continue;
        }
        mails.push_back({path, time});
    }
    const auto keep_older = static_cast<std::size_t>(max_mails_ - 1);
    if (mails.size() > keep_older) {
        std::sort(mails.begin(), mails.end(), [](const Mail& a, const Mail& b) {
            // The path settles equal times, so the order of removal does not depend on how the
            // folder was listed.
            return a.time != b.time ? a.time < b.time : a.path < b.path;
        });
        for (std::size_t i = 0; i + keep_older < mails.size(); ++i) {
            if (fs::remove(mails[i].path, ec)) ++removed;
        }
    }
    if (removed > 0) log()->info("{} old mails removed from the outbox", removed);
}

bool OutboxMailer::send(const MailMessage& message) {
    std::error_code ec;
    fs::create_directories(folder_, ec);
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &parts);
    const auto name = std::string(stamp) + "-" + random_hex(6) + ".eml";
    // In the same folder, so that the rename stays within one file system and the final name
    // appears only with the whole text behind it. The dot and the ending match what prune looks
    // for.
    const auto temporary = folder_ / ("." + name + ".tmp");
    const auto text = format_mail(message, from_);

    // O_EXCL refuses a name that already exists, and the mode applies from creation, so the text
    // is at no moment readable by others.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        log()->error("Cannot write into the outbox {}", folder_.string());
        return false;
    }
    std::size_t written = 0;
    // A write may take only part of the text, so the loop goes on from where it stopped; an error
    // leaves `written` short and the mail counts as incomplete.
    while (written < text.size()) {
        const auto n = ::write(fd, text.data() + written, text.size() - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    // Synced before the rename, so that after a crash the final name does not stand for text that
    // never reached the disk.
    const bool complete = written == text.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (complete) fs::rename(temporary, folder_ / name, ec);
    // After a complete write `ec` holds the outcome of the rename, which clears it on success; an
    // earlier error from create_directories no longer matters.
    if (!complete || ec) {
        fs::remove(temporary, ec);
        log()->error("Cannot write into the outbox {}", folder_.string());
        return false;
    }
    log()->info("Mail to {} left in the outbox as {}", message.to, name);
    prune(folder_ / name);
    return true;
}

SmtpMailer::SmtpMailer(ServerConfig config) : config_(std::move(config)) {}

namespace {

struct Upload {
    const std::string* text;
    std::size_t offset = 0;
};

// Called by libcurl until it returns 0, which ends the mail. A text of 10000 bytes with room for
// 4000 goes out as 4000, 4000 and 2000.
std::size_t read_upload(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto* upload = static_cast<Upload*>(user);
    const auto left = upload->text->size() - upload->offset;
    const auto n = std::min(left, size * count);
    std::copy_n(upload->text->data() + upload->offset, n, buffer);
    upload->offset += n;
    return n;
}

}  // namespace

bool SmtpMailer::send(const MailMessage& message) {
    // Runs once per process, even when several threads send first; a failure is remembered and
    // makes every later send fail too.
    static const bool curl_ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    CURL* curl = curl_ready ? curl_easy_init() : nullptr;
    if (!curl) {
        log()->error("Cannot start an SMTP transfer");
        return false;
    }
    const auto text = format_mail(message, config_.mail_from);
    Upload upload{&text};
    const auto from = "<" + address_part(config_.mail_from) + ">";
    const auto to = "<" + message.to + ">";
    // libcurl keeps a pointer to this list and to `upload` instead of copying them, so both must
    // last until the transfer is over.
    curl_slist* recipients = curl_slist_append(nullptr, to.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, config_.smtp_url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, read_upload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    // Keeps libcurl from using signals for timeouts, which is unsuitable in a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!config_.smtp_user.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, config_.smtp_user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, config_.smtp_password.c_str());
        // A password never travels unencrypted.
        curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    } else {
        curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    }
    const auto code = curl_easy_perform(curl);
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);
    if (code != CURLE_OK) {
        log()->error("SMTP delivery to {} failed: {}", message.to, curl_easy_strerror(code));
        return false;
    }
    log()->info("Mail to {} sent by SMTP", message.to);
    return true;
}

ConfiguredMailer::ConfiguredMailer(std::function<ServerConfig()> config, fs::path outbox)
    : config_(std::move(config)), outbox_(std::move(outbox)) {}

bool ConfiguredMailer::send(const MailMessage& message) {
    auto config = config_();
    // The configuration is moved from only on this returning branch, so the outbox branch below
    // still finds it intact.
    if (!config.smtp_url.empty()) return SmtpMailer(std::move(config)).send(message);
    const auto max_age = std::chrono::seconds(
        static_cast<std::int64_t>(config.limits.outbox_max_age_days * 24 * 3600));
    return OutboxMailer(outbox_, config.mail_from, config.limits.outbox_max_mails, max_age)
        .send(message);
}

}  // namespace jorvo::server
