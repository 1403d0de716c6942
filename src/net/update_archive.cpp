/*
 * Unpacks a ZIP in two passes and then picks the folder to install from. extract_archive first
 * turns the entries into a list, refusing the archive on a bad name or a link before any file is
 * written, and then hands the list to write_entry one by one. A single byte budget runs through
 * those calls, so the limit holds for the archive as a whole. Errors travel back as texts, where
 * an empty string means success. A failure in the second pass leaves the files written so far, so
 * clearing the target is up to the caller.
 */
#include "net/update_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <memory>
#include <system_error>
#include <vector>

namespace jorvo::update {

namespace fs = std::filesystem;

namespace {

struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

// The defaults serve entries without a usable Unix mode; mode holds permission bits only, not the
// file type.
struct Entry {
    zip_uint64_t index = 0;
    fs::path relative;
    bool folder = false;
    mode_t mode = 0644;
};

// The entry's path below the target, or an error text when it would leave it.
std::string check_name(const std::string& name, fs::path& relative) {
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos) {
        return "archive entry outside its folder: " + name;
    }
    // Normalising first lets inner detours through: "a/../b" becomes "b", while "a/../../b"
    // becomes "../b" and is refused below.
    relative = fs::path(name).lexically_normal();
    for (const auto& part : relative) {
        if (part == "..") return "archive entry outside its folder: " + name;
    }
    return {};
}

std::string write_entry(zip_t* archive, const Entry& entry, const fs::path& target,
                        std::uint64_t& budget) {
    const fs::path path = target / entry.relative;
    std::error_code ec;
    fs::create_directories(entry.folder ? path : path.parent_path(), ec);
    if (ec) return "cannot create " + path.parent_path().string() + ": " + ec.message();
    if (entry.folder) return {};
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(zip_fopen_index(archive, entry.index, 0),
                                                           zip_fclose);
    if (!file) return "cannot read archive entry " + entry.relative.string();
    // O_EXCL makes a second entry with the same path fail instead of overwriting the first, and
    // O_NOFOLLOW refuses a link as the last path component.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, entry.mode);
    if (fd < 0) return "cannot create " + path.string();
    std::vector<char> buffer(1 << 16);
    std::string error;
    while (error.empty()) {
        const zip_int64_t got = zip_fread(file.get(), buffer.data(), buffer.size());
        if (got < 0) error = "damaged archive entry " + entry.relative.string();
        if (got <= 0) break;
        // Counted as written: the sizes an archive states about itself are not trusted.
        if (static_cast<std::uint64_t>(got) > budget) {
            error = "archive unpacks to more than allowed";
            break;
        }
        // The check above comes first so that this unsigned subtraction cannot wrap: with 10 bytes
        // left, a chunk of 11 has already ended the loop.
        budget -= static_cast<std::uint64_t>(got);
        // A short write counts as a failure too; the loop condition then ends the copying.
        if (::write(fd, buffer.data(), static_cast<size_t>(got)) != got) {
            error = "cannot write " + path.string();
        }
    }
    // The mode given to open is reduced by the process umask, so it is set again here in full.
    if (::fchmod(fd, entry.mode) != 0 && error.empty())
        error = "cannot set mode of " + path.string();
    // close can be the first call to report a failed write, so its result counts, but an earlier
    // error is kept.
    if (::close(fd) != 0 && error.empty()) error = "cannot write " + path.string();
    return error;
}

}  // namespace

ExtractResult extract_archive(const fs::path& archive_path, const fs::path& target,
                              const ExtractLimits& limits) {
    ExtractResult result;
    int code = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open(archive_path.c_str(), ZIP_RDONLY, &code));
    if (!archive) {
        result.error = "not a readable ZIP archive: " + archive_path.filename().string();
        return result;
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count < 0 || static_cast<std::uint64_t>(count) > limits.max_entries) {
        result.error = "archive has more entries than allowed: " + std::to_string(count);
        return result;
    }
    std::vector<Entry> entries;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* raw = zip_get_name(archive.get(), index, ZIP_FL_ENC_GUESS);
        // A name that cannot be read becomes empty and is refused by check_name, which also makes
        // name.back() below valid.
        const std::string name = raw ? raw : "";
        Entry entry;
        entry.index = index;
        if (std::string error = check_name(name, entry.relative); !error.empty()) {
            result.error = error;
            return result;
        }
        entry.folder = name.back() == '/';
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(archive.get(), index, 0, &system, &attributes);
        if (system == ZIP_OPSYS_UNIX) {
            // Unix archivers keep the file mode in the upper 16 bits: 0x81ED0000 gives 0100755, a
            // regular file with mode 0755.
            const auto mode = static_cast<mode_t>(attributes >> 16);
            if (S_ISLNK(mode)) {
                result.error = "archive entry is a symbolic link: " + name;
                return result;
            }
            // The mask drops set-id bits and write access for group and others, and the owner can
            // always read and write: 04775 becomes 0755, 0444 becomes 0644.
            if (!entry.folder && (mode & 0777) != 0) entry.mode = (mode & 0755) | 0600;
        }
        entries.push_back(std::move(entry));
    }
    std::error_code ec;
    fs::create_directories(target, ec);
    fs::permissions(target, fs::perms::owner_all, ec);
    std::uint64_t budget = limits.max_bytes;
    for (const auto& entry : entries) {
        if (std::string error = write_entry(archive.get(), entry, target, budget); !error.empty()) {
            result.error = error;
            return result;
        }
    }
    result.ok = true;
    result.entries = entries.size();
    return result;
}

SourceChoice choose_source_folder(const fs::path& extracted, const std::string& exe_name) {
    SourceChoice choice{extracted, {}};
    std::vector<fs::path> folders;
    std::string names;
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(extracted, ec)) {
        if (item.is_directory(ec)) folders.push_back(item.path());
        names += (names.empty() ? "" : ", ") + item.path().filename().string();
    }
    // Only folders are counted, so a loose file beside the single folder does not change the
    // choice.
    if (folders.size() == 1) {
        if (fs::is_regular_file(folders.front() / exe_name, ec)) {
            choice.folder = folders.front();
            choice.log_line = "Using inner dir: " + choice.folder.string();
        } else {
            choice.log_line = "Inner dir has no exe, keeping: " + extracted.string();
        }
    } else {
        choice.log_line = "Top-level entries: [" + names + "]";
    }
    return choice;
}

}  // namespace jorvo::update
