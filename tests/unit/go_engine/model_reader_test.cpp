// Reading KataGo's network files: the shipped gzip and the uncompressed form give the same
// network, and damaged, foreign or unsupported files are refused with a reason, never a crash.

#include "network/model_reader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "network/model_file.h"
#include "network/network.h"

namespace jorvo::go_engine {
namespace {

const std::string kNetworkPath =
    JORVO_SHARED_DATA_DIR "/katago/network/g170-b6c96-s175395328-d26788732.bin.gz";

// Binary mode keeps the bytes unchanged on platforms that translate line endings. A file that
// cannot be opened gives an empty string, not an error.
std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Unpacked once, on first use, and then shared by the tests. It is returned by const reference, so
// a test that wants to alter the bytes must copy them first.
const std::string& uncompressed() {
    static const std::string bytes = uncompress_model_bytes(file_bytes(kNetworkPath)).bytes;
    return bytes;
}

// Replaces only the first match. If the pattern is missing the text comes back unchanged, so a
// case in RefusesBadFiles would load the good network and fail visibly.
std::string with_replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(ModelReaderTest, UncompressedFileGivesTheSameNetwork) {
    // Stops the test here if the shared file was missing or did not unpack, before two bad loads
    // are compared.
    ASSERT_GT(uncompressed().size(), 4'000'000u);
    const auto dir = std::filesystem::temp_directory_path() / "jorvo_model_reader_test";
    std::filesystem::create_directories(dir);
    const auto path = dir / "model.bin";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is loaded.
    std::ofstream(path, std::ios::binary) << uncompressed();
    const NetworkLoad plain = Network::load(path.string());
    const NetworkLoad gzipped = Network::load(kNetworkPath);
    // Removed before the assertions, since a failing ASSERT returns at once and would leave the
    // directory behind. Both networks are already loaded.
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(plain.network) << plain.error;
    ASSERT_TRUE(gzipped.network) << gzipped.error;
    NetInput in;
    // A minimal input: plane 0 set over the whole board and a single stone in plane 1 at point 72,
    // which is x = 15, y = 3.
    std::fill(in.spatial.begin(), in.spatial.begin() + kBoardPoints, 1.0f);
    in.spatial[kBoardPoints + 72] = 1.0f;
    in.legal.fill(true);
    NetOutput a, b;
    ASSERT_TRUE(plain.network->evaluate(&in, &a, 1, 0));
    ASSERT_TRUE(gzipped.network->evaluate(&in, &b, 1, 0));
    // Compared for exact equality, without a tolerance: the same weights run through the same
    // arithmetic must give the same result.
    EXPECT_EQ(a.win, b.win);
    EXPECT_EQ(a.lead, b.lead);
    EXPECT_EQ(a.policy, b.policy);
}

TEST(ModelReaderTest, ReadsTheLayersTheFileDescribes) {
    const ModelRead read = read_model(uncompressed());
    ASSERT_TRUE(read.model) << read.error;
    const ModelDesc& m = *read.model;
    EXPECT_EQ(m.trunk.initial_conv.ky, 5);
    EXPECT_EQ(m.trunk.initial_conv.in, 22);
    ASSERT_EQ(m.trunk.blocks.size(), 6u);
    int pooling = 0;
    for (const auto& b : m.trunk.blocks) pooling += b.has_pooling() ? 1 : 0;
    EXPECT_EQ(pooling, 2);
    EXPECT_EQ(m.value.sv3_mul.out, 4);
    EXPECT_EQ(m.policy.out_channels, 1);
}

// Adding 16 to MAX_WBITS makes zlib write a gzip wrapper instead of its own. deflateBound gives
// room for the worst case, so one deflate call with Z_FINISH is enough, and total_out then trims
// the unused tail.
std::string gzip(const std::string& data) {
    z_stream s{};
    deflateInit2(&s, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&s, data.size()), '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

TEST(ModelReaderTest, RefusesBadFiles) {
    const std::string& good = uncompressed();
    std::string nan_weight = good;
    // The first weight starts right after the five characters of the marker. Overwriting it in
    // place keeps the file's length and layout, so only the value can be the reason for refusal.
    const auto first_block = nan_weight.find("@BIN@") + 5;
    const unsigned char nan_bytes[4] = {0x00, 0x00, 0xc0, 0x7f};
    std::memcpy(nan_weight.data() + first_block, nan_bytes, 4);
    const std::string compressed = file_bytes(kNetworkPath);
    std::string damaged_gzip = compressed;
    // Inverts 100 bytes inside the compressed stream without changing its length, so the error
    // must speak of damage and not of an early end.
    for (std::size_t i = 1000; i < 1100; ++i) damaged_gzip[i] = static_cast<char>(~damaged_gzip[i]);
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;  // part of the error text
    };
    // The edited cases change one thing each. The version pattern includes its newlines so that it
    // matches whole lines. The last case is intact gzip around a cut-off header, so its early end
    // must be noticed by the model parser, not by the unpacking.
    const Case cases[] = {
        {"empty", "", "ends early"},
        {"text", "hello world\n", "whole number"},
        {"older version", with_replaced(good, "\n8\n22\n", "\n7\n22\n"), "version 7"},
        {"newer version", with_replaced(good, "\n8\n22\n", "\n18\n22\n"), "version 18"},
        {"other inputs", with_replaced(good, "\n8\n22\n", "\n8\n23\n"), "23 planes"},
        {"absurd channels", with_replaced(good, "conv1\n5\n5\n22\n96", "conv1\n5\n5\n22\n99999999"),
         "outside"},
        {"even kernel", with_replaced(good, "conv1\n5\n5\n", "conv1\n4\n4\n"), "odd"},
        {"unknown block", with_replaced(good, "ordinary_block", "strange_block"), "strange_block"},
        {"not a number", with_replaced(good, "conv1\n5\n5\n22", "conv1\n5\nfive\n22"), "five"},
        {"nan weight", nan_weight, "finite"},
        {"no binary marker", with_replaced(good, "@BIN@", "@TXT@"), "binary weights"},
        {"truncated gzip", compressed.substr(0, compressed.size() / 2), "ends early"},
        {"damaged gzip", damaged_gzip, "damaged"},
        {"gzipped text", gzip("g170\n8\n22\n19\ntrunk\n"), "ends early"},
    };
    for (const Case& c : cases) {
        const NetworkLoad load = Network::load_from_bytes(c.bytes, "test");
        EXPECT_FALSE(load.network) << c.what;
        EXPECT_NE(load.error.find(c.reason), std::string::npos) << c.what << ": " << load.error;
    }
}

TEST(ModelReaderTest, RefusesEveryTruncation) {
    const std::string& good = uncompressed();
    // Spreads at most 97 cuts over the file, starting with an empty one. For 4,000,000 bytes the
    // step is 41,238. The added 1 keeps the step above zero.
    for (std::size_t cut = 0; cut < good.size(); cut += good.size() / 97 + 1) {
        const ModelRead read = read_model(std::string_view(good).substr(0, cut));
        EXPECT_FALSE(read.model) << cut;
        EXPECT_FALSE(read.error.empty()) << cut;
    }
    // The file ends with a newline after the last weights; one byte less cuts a weight.
    EXPECT_TRUE(read_model(std::string_view(good).substr(0, good.size() - 1)).model);
    EXPECT_FALSE(read_model(std::string_view(good).substr(0, good.size() - 2)).model);
}

TEST(ModelReaderTest, MissingFileIsAnError) {
    const NetworkLoad load = Network::load("/nonexistent/model.bin.gz");
    EXPECT_FALSE(load.network);
    // The error must name the path, so the user can tell which file was not found.
    EXPECT_NE(load.error.find("/nonexistent/model.bin.gz"), std::string::npos);
}

}  // namespace
}  // namespace jorvo::go_engine
