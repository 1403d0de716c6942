#pragma once
// What one process publishes on Redis is sealed with the service's shared secret: a sequence
// number, the time it was sent and an HMAC-SHA-256 over both and the payload. Whoever can
// publish on that Redis without the secret (another service sharing it, someone who learned
// its password) is not heard: a process acts on nothing it cannot open, and on nothing it has
// opened before or that is too old, so a recorded message cannot be played again either.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace jorvo::server::cluster {

// The shortest secret taken: anything shorter is guessed too easily.
inline constexpr std::size_t kMinClusterSecret = 16;
// How far a message's time may lie from the receiver's clock (the processes' clocks differ a
// little; Redis delivers at once).
inline constexpr std::chrono::seconds kSealedMessageLife{60};

class WireSeal {
  public:
    explicit WireSeal(std::string_view secret);

    // "seq\ntime_ms\nmac\npayload". Sequence numbers must grow from one message to the next.
    std::string seal(std::uint64_t sequence, std::int64_t time_ms, std::string_view payload) const;

    struct Opened {
        std::uint64_t sequence = 0;
        std::int64_t time_ms = 0;
        std::string payload;
    };
    // Nothing unless the seal is whole and made with the same secret.
    std::optional<Opened> open(std::string_view sealed) const;

  private:
    std::string mac(std::string_view signed_part) const;
    unsigned char key_[32] = {};
};

// The seals of one process: its own sequence, and what it last opened from each sender.
class WireSeals {
  public:
    explicit WireSeals(std::string_view secret) : seal_(secret) {}

    // Any thread; the sequence grows in the order of the calls.
    std::string seal(std::string_view payload);
    // The payload of a message from `sender`… once decoded. The caller opens, decodes the
    // sender from the payload and then asks fresh(): a message is heard once.
    std::optional<WireSeal::Opened> open(std::string_view sealed) const {
        return seal_.open(sealed);
    }
    // True for a message newer than the last heard from `sender` and within its life.
    bool fresh(const std::string& sender, const WireSeal::Opened& opened);

  private:
    WireSeal seal_;
    std::mutex mutex_;
    std::uint64_t sequence_ = 0;
    std::map<std::string, std::uint64_t> heard_;
};

}  // namespace jorvo::server::cluster
