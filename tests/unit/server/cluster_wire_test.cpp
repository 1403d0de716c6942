// What the processes of one service say to each other: every kind reads back as written, a
// frame keeps its line breaks, and payloads that are not ours are refused.

#include "cluster/cluster_wire.h"

#include <gtest/gtest.h>

namespace jorvo::server::cluster {
namespace {

TEST(ClusterWireTest, EveryKindReadsBackWithItsFieldsAndTheLastOneWhole) {
    // Line breaks separate the parts of a payload, yet this frame has them inside and at its end.
    // It survives because the last field runs to the end of the payload instead of stopping at a
    // break.
    const std::string frame = "{\"type\":\"move\",\n\"x\":3}\nsecond line\n";
    struct Case {
        WireKind kind;
        std::vector<std::string> fields;
    };
    // The Frame case with an empty text checks that an empty last field is kept as a field and not
    // taken for a missing one.
    const std::vector<Case> cases = {
        {WireKind::State, {"{\"users\":[]}"}},
        {WireKind::Hello, {}},
        {WireKind::Bye, {}},
        {WireKind::Login, {"碁打ち", "9f86d081"}},
        {WireKind::Message, {"alice", "{\"id\":3}", frame}},
        {WireKind::Join, {"alice", "{\"id\":3}"}},
        {WireKind::Left, {"alice"}},
        {WireKind::Frame, {"bob", frame}},
        {WireKind::Frame, {"bob", ""}},
        {WireKind::Close, {"bob"}},
        {WireKind::Route, {"bob", "1"}},
        {WireKind::Rating, {"bob", "1612.5"}},
        {WireKind::Revoked, {"bob"}},
    };
    for (const auto& c : cases) {
        // The views point into the strings of the case, which outlive the encoding.
        std::vector<std::string_view> views(c.fields.begin(), c.fields.end());
        const auto decoded = decode_wire(encode_wire(c.kind, "p12", views));
        ASSERT_TRUE(decoded) << static_cast<char>(c.kind);
        EXPECT_EQ(decoded->kind, c.kind);
        EXPECT_EQ(decoded->sender, "p12");
        EXPECT_EQ(decoded->fields, c.fields) << static_cast<char>(c.kind);
        EXPECT_EQ(decoded->fields.size(), wire_field_count(c.kind));
    }
}

// A payload is a kind letter, the sender and the fields, each after a line break. "Sx" lacks the
// break after the letter, Z is no known kind, and "S\np1" ends before its one field. "F\np1\nbob"
// names a receiver but has no frame, unlike an empty frame, which would follow one more break.
TEST(ClusterWireTest, PayloadsThatAreNotOursOrLackFieldsAreRefused) {
    for (const std::string payload :
         {"", "S", "Sx", "Z\np1\nx", "S\n", "S\np1", "M\np1\nalice\n{}", "F\np1\nbob", "R\np1"}) {
        EXPECT_FALSE(decode_wire(payload)) << payload;
    }
}

}  // namespace
}  // namespace jorvo::server::cluster
