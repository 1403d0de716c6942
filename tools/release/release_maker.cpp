/*
 * Builds a release by running the staged client to confirm its version, zipping the staged trees,
 * hashing the finished archives and signing a JSON record that describes them. make_release drives
 * the sequence: tree_version and the engine check come first, then tree_entries feeds write_zip,
 * file_sha256 reads back what was written, and sign_record seals the result last. The order
 * matters because the record holds the hash and size of archives already closed on disk. Failures
 * mostly travel as error strings, where empty means success, while libsodium start-up and key
 * parsing throw instead.
 */
#include "release_maker.h"

#include <fcntl.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace jorvo::release {

namespace fs = std::filesystem;

namespace {

// sodium_init returns 1 when the library is already running, so repeated calls are harmless and
// only a negative result is a failure.
void need_sodium() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
}

std::string hex(const unsigned char* bytes, std::size_t size) {
    // sodium_bin2hex also writes a terminating NUL, hence one extra byte that is popped again: 32
    // bytes need a buffer of 65 and give 64 digits.
    std::string out(size * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes, size);
    out.pop_back();
    return out;
}

std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string trimmed(std::string text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    // Text that is all whitespace has no first position and becomes empty. For " 1.2\n" first is 1
    // and last is 3, so three characters are kept.
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

}  // namespace

// Runs the client with its standard output on a pipe and takes the second word it prints. Each
// failure fills error and returns an empty string, which make_release passes on as its own result.
std::string tree_version(const fs::path& tree, const std::string& executable, std::string& error) {
    const fs::path exe = tree / executable;
    if (::access(exe.c_str(), X_OK) != 0) {
        error = "the tree has no runnable " + executable + ": " + exe.string();
        return {};
    }
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) {
        error = "cannot ask " + exe.string() + " for its version";
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    // Standard input comes from /dev/null, so a client that reads it sees end of file instead of
    // waiting on the terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::string path = exe.string();
    std::string flag = "--version";
    char* argv[] = {path.data(), flag.data(), nullptr};
    pid_t pid = -1;
    // posix_spawn returns the error number itself, which is why code, not errno, goes to strerror
    // below.
    const int code = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    std::string output;
    if (code == 0) {
        char buffer[512];
        ssize_t got = 0;
        // read reports end of file only when no write end is open, so the parent's copy has to be
        // closed before this loop; otherwise it would wait forever after the child exits.
        while (output.size() < 4096 && (got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) {
            output.append(buffer, static_cast<std::size_t>(got));
        }
        ::waitpid(pid, nullptr, 0);
    }
    ::close(pipe_fds[0]);
    if (code != 0) {
        error = "cannot run " + exe.string() + ": " + std::strerror(code);
        return {};
    }
    // "jorvo_go 1.4.0 (abc)" gives version "1.4.0"; output of a single word leaves version empty
    // and is reported as an error.
    std::istringstream words(output);
    std::string name, version;
    words >> name >> version;
    if (version.empty()) {
        error = exe.string() + " --version answered no version: " + trimmed(output);
        return {};
    }
    return version;
}

KeyPair make_key_pair() {
    need_sodium();
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    KeyPair pair{hex(pk, sizeof pk), hex(sk, sizeof sk)};
    // The raw key bytes are wiped once their hex form is in the pair, which the caller then owns.
    sodium_memzero(sk, sizeof sk);
    return pair;
}

std::string write_zip(const fs::path& file, const std::vector<ZipEntry>& entries) {
    int code = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) return "cannot create " + file.string();
    for (const auto& entry : entries) {
        zip_int64_t index = -1;
        if (!entry.name.empty() && entry.name.back() == '/') {
            index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            // The final 0 tells libzip not to free the buffer: the data stays owned by entries and
            // is only pointed to here.
            zip_source_t* source =
                zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
            if (source) {
                // ZIP_FL_OVERWRITE makes a later file with the same name replace the earlier one
                // instead of failing.
                index = zip_file_add(archive, entry.name.c_str(), source,
                                     ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
                // libzip takes over the source only when the add succeeds, so after a failure it
                // must be freed here.
                if (index < 0) zip_source_free(source);
            }
        }
        if (index < 0) {
            // Drops the archive without writing the pending entries.
            zip_discard(archive);
            return "cannot add " + entry.name;
        }
        const unsigned type =
            entry.symlink ? S_IFLNK : (entry.name.back() == '/' ? S_IFDIR : S_IFREG);
        // Unix attributes keep the file type and mode in the upper 16 bits: a regular file with
        // mode 0755 is 0100755, or 0x81ED, stored as 0x81ED0000.
        zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0,
                                         ZIP_OPSYS_UNIX,
                                         static_cast<zip_uint32_t>((type | entry.mode) << 16));
    }
    // The buffers above must live until here: the archive is written on close.
    if (zip_close(archive) != 0) {
        // A failed zip_close leaves the archive open, so it still has to be released.
        zip_discard(archive);
        return "cannot write " + file.string();
    }
    return {};
}

std::vector<ZipEntry> tree_entries(const fs::path& tree, const std::string& prefix) {
    std::vector<ZipEntry> entries;
    for (const auto& item : fs::recursive_directory_iterator(tree)) {
        // Folders get no entry of their own, so empty ones are absent from the archive. The test
        // follows symbolic links, so a link to a file is packed as that file's content.
        if (!item.is_regular_file()) continue;
        ZipEntry entry;
        // With prefix "jorvo_go/", the file bin/tool below the tree becomes "jorvo_go/bin/tool";
        // generic_string keeps the separators as '/'.
        entry.name = prefix + fs::relative(item.path(), tree).generic_string();
        entry.data = read_file(item.path());
        entry.mode = static_cast<unsigned>(item.status().permissions()) & 0777u;
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string sign_record(const nlohmann::json& record, const std::string& secret_hex) {
    need_sodium();
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    std::size_t length = 0;
    // Spaces and newlines between digits are skipped. The length test catches a key that is valid
    // hex but too short, such as a public key.
    if (sodium_hex2bin(sk, sizeof sk, secret_hex.data(), secret_hex.size(), " \n", &length,
                       nullptr) != 0 ||
        length != sizeof sk) {
        throw std::runtime_error("not a secret key");
    }
    // The signature covers exactly these bytes, and the same text is stored as a string in the
    // envelope, so a verifier need not reproduce the JSON formatting.
    const std::string text = record.dump(2);
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(text.data()),
                         text.size(), sk);
    sodium_memzero(sk, sizeof sk);
    return nlohmann::json{{"record", text}, {"signature", hex(signature, sizeof signature)}}.dump(
        2);
}

std::string file_sha256(const fs::path& file) {
    need_sodium();
    std::ifstream in(file, std::ios::binary);
    // read_file gives empty text for a file it cannot open, which would hash like an empty file;
    // this check keeps the two apart.
    if (!in) return {};
    const std::string bytes = read_file(file);
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return hex(digest, sizeof digest);
}

std::string make_release(const ReleaseRequest& request) {
    std::string version_error;
    const std::string built = tree_version(request.tree, request.executable, version_error);
    if (built.empty()) return version_error;
    if (built != request.version) {
        return "the tree's " + request.executable + " is version " + built + ", not " +
               request.version + ": build that version first";
    }
    if (!request.engine_tree.empty()) {
        // A missing katago_version.txt reads as empty text, so it does not match a version that
        // was given.
        const std::string engine = trimmed(read_file(request.engine_tree / "katago_version.txt"));
        if (engine != request.engine_version) {
            return "the engine folder's katago_version.txt says \"" + engine + "\", not \"" +
                   request.engine_version + "\"";
        }
    }
    if (request.environment != "production" && request.environment != "staging") {
        return "the environment must be production or staging, not " + request.environment;
    }
    std::error_code ec;
    fs::create_directories(request.out_dir, ec);
    if (ec) return "cannot create " + request.out_dir.string();
    std::string base = request.base_url;
    while (!base.empty() && base.back() == '/') base.pop_back();

    const std::string archive_name = "jorvo_go_" + request.version + ".zip";
    // An empty inner folder puts the files at the top of the archive, without a leading '/'.
    const std::string prefix = request.inner_folder.empty() ? "" : request.inner_folder + "/";
    if (auto error = write_zip(request.out_dir / archive_name, tree_entries(request.tree, prefix));
        !error.empty()) {
        return error;
    }
    const double issued =
        request.issued_at > 0
            ? request.issued_at
            : static_cast<double>(std::chrono::duration_cast<std::chrono::seconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count());
    // Times are whole seconds: issued at 1000000 with the default 30 days (2592000 seconds)
    // expires at 3592000.
    nlohmann::json record = {
        {"version", request.version},
        {"download_url", base + "/" + archive_name},
        {"download_sha256", file_sha256(request.out_dir / archive_name)},
        {"download_size", fs::file_size(request.out_dir / archive_name, ec)},
        {"environment", request.environment},
        {"issued_at", static_cast<std::uint64_t>(issued)},
        {"expires_at", static_cast<std::uint64_t>(issued + request.valid_seconds)},
    };
    // The engine fields must join the record before it is signed, since the signature covers the
    // whole text.
    if (!request.engine_tree.empty()) {
        const std::string engine_name = "katago_" + request.engine_version + ".zip";
        if (auto error = write_zip(request.out_dir / engine_name,
                                   tree_entries(request.engine_tree, "katago/"));
            !error.empty()) {
            return error;
        }
        record["katago_version"] = request.engine_version;
        record["katago_url"] = base + "/" + engine_name;
        record["katago_sha256"] = file_sha256(request.out_dir / engine_name);
        record["katago_size"] = fs::file_size(request.out_dir / engine_name, ec);
    }
    // The record comes last, so an archive that fails to write returns before the record file is
    // touched.
    std::ofstream out(request.out_dir / request.record_name, std::ios::binary | std::ios::trunc);
    out << sign_record(record, request.secret_hex);
    return out.good() ? std::string() : "cannot write the version record";
}

}  // namespace jorvo::release
