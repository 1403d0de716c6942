/*
 * Keeps one JSON record per sender name and decides which incoming record may enter, renew or
 * replace another. add_cloud_offer, add_lan_offer and adopt each prepare a copy, then under the
 * lock check the name against the user's own handle and the refused names and look for an existing
 * entry. The `_addr` field set on entry decides later replacement, removal and lifetime. Nothing
 * expires by itself: prune_stale has to be called. The mutex is not recursive, so a method holding
 * it must not call another that locks.
 */
#include "ui/dialogs/offer_book.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "base/lang.h"
#include "base/server_settings.h"
#include "base/shown_values.h"
#include "core/match_settings.h"
#include "core/ratings.h"

namespace jorvo {

namespace {

using json = nlohmann::json;

// Offer records come from peers as well as from the server: a field of the wrong type counts
// as missing rather than throwing.
long long int_field(const json& offer, const char* key, long long fallback) {
    if (!offer.is_object() || !offer.contains(key)) return fallback;
    return setting_as_integer(offer[key]).value_or(fallback);
}

double number_field(const json& offer, const char* key, double fallback) {
    if (!offer.is_object() || !offer.contains(key)) return fallback;
    return setting_as_number(offer[key]).value_or(fallback);
}

std::string text_field(const json& offer, const char* key) {
    if (!offer.is_object()) return {};
    auto it = offer.find(key);
    return it != offer.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Brings a peer's number into int range before the cast, which could otherwise change it to an
// unrelated value: 5,000,000,000 becomes 1,000,000,000.
int clamp_int(long long v) {
    return static_cast<int>(std::clamp<long long>(v, -1'000'000'000LL, 1'000'000'000LL));
}

}  // namespace

std::string offer_key(const json& offer) {
    std::string name = text_field(offer, "name");
    // Records without a name all share the key "?", so the book holds at most one of them.
    return name.empty() ? "?" : name;
}

bool is_lan_offer(const json& offer) {
    return offer.is_object() && offer.contains("_addr") && offer["_addr"].is_string();
}

OfferRow offer_row(const json& offer) {
    OfferRow row;
    row.name = offer_key(offer);
    const double elo = number_field(offer, "elo", 0.0);
    // A positive rating takes precedence over the rank text the sender supplied; that text is used
    // only without one.
    if (elo > 0) {
        row.rank = elo_to_display_rank(static_cast<int>(std::lround(elo)), get_language());
    } else {
        row.rank = text_field(offer, "rank");
        if (row.rank.empty()) row.rank = "?";
    }
    std::string time_control = text_field(offer, "time_control");
    if (time_control.empty()) time_control = "byoyomi";
    row.time = shown_time_text(time_control, clamp_int(int_field(offer, "main_time", 600)),
                               clamp_int(int_field(offer, "byo_time", 30)),
                               clamp_int(int_field(offer, "byo_periods", 5)),
                               clamp_int(int_field(offer, "fischer_increment", 0)));
    row.komi = shown_value(format_komi_display(number_field(offer, "komi", 7.5)));
    return row;
}

double OfferBook::system_clock_seconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// The clock is called unchecked: an empty function would throw std::bad_function_call, and the
// default argument helps only when the argument is left out.
OfferBook::OfferBook(std::string own_handle, Clock clock)
    : own_handle_(std::move(own_handle)), clock_(std::move(clock)) {}

bool OfferBook::admitted_locked(const std::string& key) const {
    if (!own_handle_.empty() && key == own_handle_) return false;
    return std::find(refused_.begin(), refused_.end(), key) == refused_.end();
}

std::vector<std::pair<std::string, json>>::iterator OfferBook::find_locked(const std::string& key) {
    return std::find_if(entries_.begin(), entries_.end(),
                        [&](const auto& e) { return e.first == key; });
}

bool OfferBook::add_cloud_offer(const json& offer) {
    if (!offer.is_object()) return false;
    const std::string key = offer_key(offer);
    const double now = clock_();
    std::lock_guard lock(mutex_);
    if (!admitted_locked(key)) return false;
    json entry = offer;
    // Overwrites an address the record may carry, so a relayed offer cannot pass as a LAN offer.
    entry["_addr"] = nullptr;
    entry["_time"] = now;
    if (auto it = find_locked(key); it != entries_.end()) {
        if (!is_lan_offer(it->second)) {
            // Only the time is renewed: a repeat with another komi leaves the listed komi as it
            // was.
            it->second["_time"] = now;
            return false;
        }
        it->second = std::move(entry);
        return true;
    }
    entries_.emplace_back(key, std::move(entry));
    return true;
}

bool OfferBook::add_lan_offer(const json& offer, const std::string& addr) {
    if (!offer.is_object()) return false;
    const std::string key = offer_key(offer);
    json entry = offer;
    entry["_addr"] = addr;
    entry["_time"] = clock_();
    std::lock_guard lock(mutex_);
    if (!admitted_locked(key)) return false;
    if (auto it = find_locked(key); it != entries_.end()) {
        // Whoever first offered under a name keeps it: a datagram under the same name from
        // elsewhere would send the user's join to whoever sent it.
        if (!is_lan_offer(it->second) || it->second["_addr"] != addr) return false;
        // A repeat from the same address replaces the whole record, so changed terms show up,
        // unlike with a server offer.
        it->second = std::move(entry);
    } else {
        entries_.emplace_back(key, std::move(entry));
    }
    return true;
}

bool OfferBook::adopt(const json& entry) {
    if (!entry.is_object()) return false;
    const std::string key = offer_key(entry);
    json copy = entry;
    if (!copy.contains("_addr")) copy["_addr"] = nullptr;
    // prune_stale reads a missing time as 0 and would drop the entry at once, so it gets the
    // current time. A valid time is kept and the entry goes on ageing: heard at 100 and adopted at
    // 105, it outlives a life of 8 after 108.
    if (!setting_as_number(copy.value("_time", json())).has_value()) copy["_time"] = clock_();
    std::lock_guard lock(mutex_);
    if (!admitted_locked(key) || find_locked(key) != entries_.end()) return false;
    entries_.emplace_back(key, std::move(copy));
    return true;
}

void OfferBook::refuse(const std::string& name) {
    std::lock_guard lock(mutex_);
    // Both steps share one lock, so a listener thread cannot enter the offer again in between. The
    // refusal lasts as long as the book; clear() does not lift it.
    if (std::find(refused_.begin(), refused_.end(), name) == refused_.end()) {
        refused_.push_back(name);
    }
    if (auto it = find_locked(name); it != entries_.end()) entries_.erase(it);
}

bool OfferBook::remove_by_name(const std::string& name) {
    std::lock_guard lock(mutex_);
    auto it = find_locked(name);
    if (it == entries_.end()) return false;
    // The name is not refused, so a later offer under it is listed again.
    entries_.erase(it);
    return true;
}

bool OfferBook::remove_lan_offer(const std::string& name, const std::string& addr) {
    std::lock_guard lock(mutex_);
    auto it = find_locked(name);
    if (it == entries_.end() || !is_lan_offer(it->second) || it->second["_addr"] != addr) {
        return false;
    }
    entries_.erase(it);
    return true;
}

int OfferBook::prune_stale(double now, double server_life, double lan_life) {
    std::lock_guard lock(mutex_);
    const auto before = entries_.size();
    std::erase_if(entries_, [&](const auto& e) {
        const double heard = number_field(e.second, "_time", 0.0);
        // The comparison is strict: with a life of 8, an entry heard at 100 stays at 108 and goes
        // at 108.5. `now` must come from the same clock as `_time`.
        return now - heard > (is_lan_offer(e.second) ? lan_life : server_life);
    });
    return static_cast<int>(before - entries_.size());
}

void OfferBook::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

bool OfferBook::contains(const std::string& key) const {
    return find(key).has_value();
}

std::optional<json> OfferBook::find(const std::string& key) const {
    std::lock_guard lock(mutex_);
    for (const auto& [k, entry] : entries_) {
        if (k == key) return entry;
    }
    return std::nullopt;
}

std::vector<std::string> OfferBook::keys() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const auto& e : entries_) out.push_back(e.first);
    return out;
}

std::vector<json> OfferBook::entries() const {
    // keys() and entries() lock separately, so their results may not match index by index;
    // offer_key() gives the key of a copy.
    std::lock_guard lock(mutex_);
    std::vector<json> out;
    out.reserve(entries_.size());
    for (const auto& e : entries_) out.push_back(e.second);
    return out;
}

std::vector<OfferRow> OfferBook::rows() const {
    std::vector<OfferRow> out;
    // The texts are made from copies after entries() has released the lock, so listeners do not
    // wait for the formatting.
    for (const auto& entry : entries()) out.push_back(offer_row(entry));
    return out;
}

std::size_t OfferBook::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

}  // namespace jorvo
