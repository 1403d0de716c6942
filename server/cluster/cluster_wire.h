#pragma once
// What the processes of one service say to each other over Redis. Each payload is a kind letter
// and fields on lines of their own; the last field takes the rest of the payload as it stands,
// so that a frame or a message for a user passes without being written out again. Handles and
// process ids never hold a line break.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jorvo::server::cluster {

enum class WireKind : char {
    State = 'S',    // to all: a process's users, offers and games (also its heartbeat)
    Hello = 'H',    // to all: a process joined or lost messages; everyone sends its state
    Bye = 'B',      // to all: a process stops
    Login = 'N',    // to all: a user logged in on a process; others close their connection
    Message = 'M',  // to the owner: a user's message, handled there as from a guest
    Join = 'J',     // to the owner: a user who plays there logged in again elsewhere
    Left = 'L',     // to the owner: the user's connection closed
    Frame = 'F',    // to the user's process: a frame for the user
    Close = 'C',    // to the user's process: close the user's connection
    Route = 'R',    // to the user's process: the user's game runs on the sender now ("1") or ended
    Rating = 'K',   // to all: a user's rating changed
    Revoked = 'V',  // to all: every login of the account was revoked
};

struct WirePayload {
    WireKind kind = WireKind::State;
    std::string sender;               // the process that sent it
    std::vector<std::string> fields;  // what the kind carries, the last one whole
};

std::string encode_wire(WireKind kind, std::string_view sender,
                        const std::vector<std::string_view>& fields);
// nullopt for a payload that is not one of ours or lacks fields its kind needs.
std::optional<WirePayload> decode_wire(std::string_view payload);
// How many fields each kind carries.
std::size_t wire_field_count(WireKind kind);

}  // namespace jorvo::server::cluster
