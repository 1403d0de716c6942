#pragma once
// Outgoing mail: one-time passwords and confirmation codes. By default each message is written
// as a file into the outbox folder (for an administrator or a test to pick up); when the server
// configuration names an SMTP URL, messages are sent there instead.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "settings/data_folder.h"

namespace jorvo::server {

struct MailMessage {
    std::string to;  // a checked address (no blanks or line breaks)
    std::string subject;
    std::string body;
};

class Mailer {
  public:
    virtual ~Mailer() = default;
    // True once the message is handed over; failures are logged (never with the body).
    virtual bool send(const MailMessage& message) = 0;
};

// The whole message in Internet mail format (UTF-8 body, encoded subject, CRLF lines).
std::string format_mail(const MailMessage& message, const std::string& from);

// Writes each message as "<time>-<random>.eml" into `folder`, readable by the owner only. The
// folder keeps at most `max_mails` messages and none older than `max_age`: nobody may fill the
// disk by asking for codes, and codes are useless after minutes anyway.
class OutboxMailer final : public Mailer {
  public:
    OutboxMailer(std::filesystem::path folder, std::string from, int max_mails = 1000,
                 std::chrono::seconds max_age = std::chrono::hours(7 * 24));
    bool send(const MailMessage& message) override;

  private:
    void prune(const std::filesystem::path& newest);

    std::filesystem::path folder_;
    std::string from_;
    int max_mails_;
    std::chrono::seconds max_age_;
};

// Sends through an SMTP server with libcurl. With credentials the connection must be
// encrypted (smtps:// or STARTTLS); certificates are always verified.
class SmtpMailer final : public Mailer {
  public:
    explicit SmtpMailer(ServerConfig config);
    bool send(const MailMessage& message) override;

  private:
    ServerConfig config_;
};

// Chooses per message from the current configuration, so that an administrator's change
// takes effect without a restart.
class ConfiguredMailer final : public Mailer {
  public:
    ConfiguredMailer(std::function<ServerConfig()> config, std::filesystem::path outbox);
    bool send(const MailMessage& message) override;

  private:
    std::function<ServerConfig()> config_;
    std::filesystem::path outbox_;
};

}  // namespace jorvo::server
