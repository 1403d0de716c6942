#pragma once
// The offers a matchmaking dialog lists: insertion-ordered, keyed by the sender's handle. Each
// entry is the offer record as received plus `_addr` (null for an offer relayed by the server,
// the sender's IPv4 text for a LAN offer) and `_time` (wall-clock seconds it was last heard of).
// LAN listeners write from their own threads, so every access takes the lock.

#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace jorvo {

// One table row of an offer, ready to show.
struct OfferRow {
    std::string name;
    std::string rank;
    std::string time;
    std::string komi;
    friend bool operator==(const OfferRow&, const OfferRow&) = default;
};

// The key of an offer record: its `name`, "?" when it has none.
std::string offer_key(const nlohmann::json& offer);
// The row texts of one entry (rank in the current language).
OfferRow offer_row(const nlohmann::json& offer);
// Whether the entry came from the LAN (has an address).
bool is_lan_offer(const nlohmann::json& offer);

class OfferBook {
  public:
    using Clock = std::function<double()>;  // wall-clock seconds
    static double system_clock_seconds();

    // Offers from `own_handle` are never entered (nobody plays themself), nor from refused
    // senders.
    explicit OfferBook(std::string own_handle = {}, Clock clock = system_clock_seconds);

    // An offer relayed by the server: a known server offer only has `_time` renewed; a new one,
    // or one whose name a LAN offer had, is stored with a null address (the server knows who
    // its users are; a LAN datagram can carry any name). True when the offer is new.
    bool add_cloud_offer(const nlohmann::json& offer);
    // A LAN offer heard from `addr`; it renews the entry of the same name only when that entry
    // came from the same address, and never replaces a server offer. Callable from any thread.
    // False when refused.
    bool add_lan_offer(const nlohmann::json& offer, const std::string& addr);
    // An entry handed over by another dialog or the controller, kept as it is (its `_addr` and
    // `_time` included), unless its key is already listed. True when it was entered.
    bool adopt(const nlohmann::json& entry);
    // Refused from now on (declined by the user), and dropped if listed.
    void refuse(const std::string& name);

    bool remove_by_name(const std::string& name);
    // A LAN notice that `name`'s offer is gone, heard from `addr`: only a LAN offer heard from
    // that same address is dropped. True when one was.
    bool remove_lan_offer(const std::string& name, const std::string& addr);
    // Drops server offers older than `server_life` seconds and LAN offers older than
    // `lan_life`; the number dropped.
    int prune_stale(double now, double server_life, double lan_life);
    void clear();

    bool contains(const std::string& key) const;
    std::optional<nlohmann::json> find(const std::string& key) const;
    std::vector<std::string> keys() const;
    // Copies of the entries in order.
    std::vector<nlohmann::json> entries() const;
    std::vector<OfferRow> rows() const;
    std::size_t size() const;
    bool empty() const { return size() == 0; }
    double now() const { return clock_(); }
    const std::string& own_handle() const { return own_handle_; }

  private:
    bool admitted_locked(const std::string& key) const;
    std::vector<std::pair<std::string, nlohmann::json>>::iterator find_locked(
        const std::string& key);

    const std::string own_handle_;
    const Clock clock_;
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, nlohmann::json>> entries_;
    std::vector<std::string> refused_;
};

}  // namespace jorvo
