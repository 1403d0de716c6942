/*
 * Loads a network file into memory and hands back its uncompressed bytes, or an error text instead
 * of an exception for the failures it checks. read_model_file reads the whole file and passes it
 * to uncompress_model_bytes, which inflates gzip data and copies anything else. The size limit is
 * applied to the file and again to the inflated output, since a small file can expand enormously.
 */
#include "model_file.h"

#include <zlib.h>

#include <fstream>
#include <iterator>

namespace jorvo::go_engine {
namespace {

// The casts matter where char is signed: 0x8b would otherwise compare as a negative number.
bool is_gzip(std::string_view raw) {
    return raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0x1f &&
           static_cast<unsigned char>(raw[1]) == 0x8b;
}

ModelBytes inflate_gzip(std::string_view raw) {
    z_stream stream{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer. From here on every
    // exit must call inflateEnd.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return {false, {}, "zlib failed to start"};
    ModelBytes result;
    std::string out;
    // Networks compress to about a third; grow from there.
    out.resize(std::min(kMaxModelBytes, raw.size() * 3 + 4096));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    std::size_t in_left = raw.size();
    std::size_t produced = 0;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        if (produced == out.size()) {
            if (out.size() >= kMaxModelBytes) {
                inflateEnd(&stream);
                return {false, {}, "the network is larger than any this engine reads"};
            }
            // Doubles up to the limit: 1000 input bytes start at 7096, then 14192, then 28384.
            out.resize(std::min(kMaxModelBytes, out.size() * 2));
        }
        // zlib counts in uInt, which can be narrower than size_t, so large buffers go in pieces of
        // at most 1 GiB. next_in is set once because inflate advances it.
        const std::size_t in_chunk = std::min<std::size_t>(in_left, 1u << 30);
        const std::size_t out_chunk = std::min<std::size_t>(out.size() - produced, 1u << 30);
        stream.avail_in = static_cast<uInt>(in_chunk);
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        stream.avail_out = static_cast<uInt>(out_chunk);
        status = inflate(&stream, Z_NO_FLUSH);
        in_left -= in_chunk - stream.avail_in;
        produced += out_chunk - stream.avail_out;
        if (status == Z_STREAM_END) break;
        // Z_BUF_ERROR only means no progress was possible this time; the checks around it grow the
        // output or report truncation.
        if (status != Z_OK && status != Z_BUF_ERROR) {
            inflateEnd(&stream);
            return {false,
                    {},
                    std::string("the gzip data is damaged (") +
                        (stream.msg ? stream.msg : "zlib error") + ")"};
        }
        // Spare output room with no input left means nothing more can come. A full output buffer
        // may still have data pending, so that case loops again.
        if (in_left == 0 && stream.avail_out != 0) {
            inflateEnd(&stream);
            return {false, {}, "the gzip data ends early (truncated file?)"};
        }
    }
    inflateEnd(&stream);
    out.resize(produced);
    result.ok = true;
    result.bytes = std::move(out);
    return result;
}

}  // namespace

ModelBytes uncompress_model_bytes(std::string_view raw) {
    if (is_gzip(raw)) return inflate_gzip(raw);
    if (raw.size() > kMaxModelBytes)
        return {false, {}, "the network is larger than any this engine reads"};
    return {true, std::string(raw), {}};
}

ModelBytes read_model_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return {false, {}, "cannot open " + path};
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    // tellg gives -1 on failure, which must be caught before the cast to an unsigned size.
    if (size < 0) return {false, {}, "cannot read " + path};
    if (static_cast<std::size_t>(size) > kMaxModelBytes)
        return {false, {}, path + " is larger than any network this engine reads"};
    file.seekg(0, std::ios::beg);
    std::string raw(static_cast<std::size_t>(size), '\0');
    if (!file.read(raw.data(), size)) return {false, {}, "cannot read " + path};
    ModelBytes result = uncompress_model_bytes(raw);
    if (!result.ok) result.error = path + ": " + result.error;
    return result;
}

}  // namespace jorvo::go_engine
