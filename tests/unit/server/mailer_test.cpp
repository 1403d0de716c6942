// Outgoing mail: the message format, the outbox, and SMTP against a scripted loopback server.

#include "mail/mailer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "temp_dir.h"

namespace jorvo::server {
namespace {

namespace fs = std::filesystem;

// Speaks just enough SMTP for one message, without STARTTLS, and keeps what it was told.
class ScriptedSmtpServer {
  public:
    // The socket listens before the thread starts, so a client may connect as soon as the
    // constructor returns; the kernel queues it until accept().
    ScriptedSmtpServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays 0, so bind() takes a free one, which getsockname() reads back.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 1);
        socklen_t size = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // On Linux, shutdown() on a listening socket wakes a blocked accept(), so serve() returns and
    // join() ends even when no client ever came.
    ~ScriptedSmtpServer() {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }
    std::string url() const { return "smtp://127.0.0.1:" + std::to_string(port_); }
    // Everything the client sent; complete once the client has hung up.
    std::string transcript() {
        // serve() appends to transcript_ until the connection ends; joining first makes the text
        // complete and leaves no concurrent writer.
        thread_.join();
        // An empty thread takes its place, because join() on a thread already joined throws and
        // the destructor joins once more.
        thread_ = std::thread([] {});
        return transcript_;
    }

  private:
    void serve() {
        const int fd = ::accept(listener_, nullptr, nullptr);
        if (fd < 0) return;
        // A client that stays silent for 60 seconds ends recv() with an error, so join() does not
        // wait for it forever.
        timeval limit{60, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        auto say = [&](const std::string& text) { ::send(fd, text.data(), text.size(), 0); };
        say("220 scripted\r\n");
        // TCP keeps no line boundaries: bytes of an unfinished line wait here for the next recv(),
        // and one recv() may bring several lines.
        std::string pending;
        bool in_data = false;
        char buffer[4096];
        while (true) {
            const auto n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            transcript_.append(buffer, static_cast<std::size_t>(n));
            pending.append(buffer, static_cast<std::size_t>(n));
            while (true) {
                if (in_data) {
                    const auto end = pending.find("\r\n.\r\n");
                    if (end == std::string::npos) break;
                    // The 5 is the length of the end mark. If the client's QUIT arrived together
                    // with the end of the body, it is left in pending and handled as a command in
                    // the next pass.
                    pending.erase(0, end + 5);
                    in_data = false;
                    say("250 queued\r\n");
                    continue;
                }
                const auto eol = pending.find("\r\n");
                if (eol == std::string::npos) break;
                const auto line = pending.substr(0, eol);
                pending.erase(0, eol + 2);
                if (line.rfind("EHLO", 0) == 0) {
                    // The hyphen after 250 says that more lines follow; the blank marks the last.
                    // Neither STARTTLS nor AUTH is on the list, which the credentials test relies
                    // on.
                    say("250-scripted\r\n250 8BITMIME\r\n");
                } else if (line == "DATA") {
                    in_data = true;
                    say("354 go on\r\n");
                } else if (line == "QUIT") {
                    say("221 bye\r\n");
                } else {
                    say("250 ok\r\n");
                }
            }
        }
        ::close(fd);
    }

    int listener_ = -1;
    unsigned short port_ = 0;
    std::thread thread_;
    std::string transcript_;
};

// The subject carries a line break and a Bcc header, and the body ends in a bare line feed, for
// the format test to see both handled.
MailMessage sample() {
    return {"alice@example.com", "件名\r\nBcc: evil@example.com", "コード: 123456\n"};
}

TEST(Mailer, MessagesAreWellFormedAndHeadersCannotBeInjected) {
    const auto text = format_mail(sample(), "Jorvo <noreply@example.com>");
    EXPECT_EQ(text.rfind("From: Jorvo <noreply@example.com>\r\nTo: alice@example.com\r\n", 0), 0u);
    EXPECT_NE(text.find("\r\nSubject: =?UTF-8?B?"), std::string::npos);
    EXPECT_EQ(text.find("\r\nBcc:"), std::string::npos);
    EXPECT_NE(text.find("Content-Type: text/plain; charset=UTF-8\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\n\r\nコード: 123456\r\n"), std::string::npos);
}

TEST(Mailer, TheOutboxHoldsOneFileAMessageForItsOwnerOnly) {
    TestFolder folder;
    ConfiguredMailer mailer([] { return ServerConfig{}; }, folder.path() / "outbox");
    ASSERT_TRUE(mailer.send(sample()));
    // The same message twice must give two files, so the file name cannot depend on the content
    // alone.
    ASSERT_TRUE(mailer.send(sample()));
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder.path() / "outbox")) {
        files.push_back(entry.path());
    }
    ASSERT_EQ(files.size(), 2u);
    for (const auto& file : files) {
        EXPECT_EQ(file.extension(), ".eml");
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::group_read, fs::perms::none);
    }
}

TEST(Mailer, SmtpDeliversWhenAUrlIsConfigured) {
    ScriptedSmtpServer smtp;
    TestFolder folder;
    ServerConfig config;
    config.smtp_url = smtp.url();
    config.mail_from = "Jorvo <noreply@example.com>";
    ConfiguredMailer mailer([&] { return config; }, folder.path() / "outbox");
    ASSERT_TRUE(mailer.send(sample()));
    const auto transcript = smtp.transcript();
    // Only the address between the angle brackets of mail_from goes into the envelope, without the
    // name.
    EXPECT_NE(transcript.find("MAIL FROM:<noreply@example.com>"), std::string::npos);
    EXPECT_NE(transcript.find("RCPT TO:<alice@example.com>"), std::string::npos);
    EXPECT_NE(transcript.find("コード: 123456"), std::string::npos);
    EXPECT_FALSE(fs::exists(folder.path() / "outbox"));
}

TEST(Mailer, CredentialsAreNeverSentWithoutEncryption) {
    ScriptedSmtpServer smtp;  // offers no STARTTLS
    ServerConfig config;
    config.smtp_url = smtp.url();
    config.smtp_user = "mailer";
    config.smtp_password = "hunter2";
    EXPECT_FALSE(SmtpMailer(config).send(sample()));
    const auto transcript = smtp.transcript();
    EXPECT_EQ(transcript.find("AUTH"), std::string::npos);
    // The client has to give up before the message, not go on without a login.
    EXPECT_EQ(transcript.find("MAIL FROM"), std::string::npos);
}

}  // namespace
}  // namespace jorvo::server
