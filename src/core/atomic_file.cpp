/*
 * Writes a file so that its name refers either to the previous content or to the complete new
 * content. The bytes go into a temporary file in the same folder, are flushed to disk and are then
 * moved into place in one step. Failures after the temporary is created unlink it and are reported
 * in the result.
 */
#include "core/atomic_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace jorvo {

namespace fs = std::filesystem;

namespace {

// rename cannot cross file systems, so the temporary stays in the target's folder. The process id
// and counter keep concurrent writers apart, as in ".a.json.tmp-4321-0".
fs::path temporary_beside(const fs::path& path) {
    static std::atomic<unsigned> counter{0};
    return path.parent_path() /
           ("." + path.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
            std::to_string(counter.fetch_add(1)));
}

std::string describe(const std::string& what, const fs::path& path, int error) {
    return what + " " + path.string() + ": " + std::strerror(error);
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        // write may accept only part of the data; the loop continues with the rest.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Puts the temporary file in the target's place without replacing anything there.
int rename_without_replacing(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // Only these two codes mean the flag is unsupported. Others, EEXIST included, are final.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the flag: a hard link fails on an existing name as well.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

}  // namespace

FileWriteResult write_file_atomically(const fs::path& path, std::string_view bytes, bool replace) {
    FileWriteResult result;
    const fs::path temporary = temporary_beside(path);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        result.error = describe("cannot create", temporary, errno);
        return result;
    }
    struct stat existing {};
    // Carries the old file's permissions over, since the rename puts a new file with its own mode
    // in its place.
    if (replace && ::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        ::fchmod(fd, existing.st_mode & 07777);
    }
    bool written = write_all(fd, bytes);
    // Saved at once, because the later calls can overwrite errno.
    int error = written ? 0 : errno;
    // Without this, a crash soon after the rename could leave the new name on incomplete data.
    if (written && ::fsync(fd) != 0) {
        written = false;
        error = errno;
    }
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        ::unlink(temporary.c_str());
        result.error = describe("cannot write", path, error ? error : EIO);
        return result;
    }
    const int placed = replace ? (::rename(temporary.c_str(), path.c_str()) == 0 ? 0 : errno)
                               : rename_without_replacing(temporary, path);
    if (placed != 0) {
        ::unlink(temporary.c_str());
        // Lets the caller tell a name already taken from other failures.
        result.existed = placed == EEXIST;
        result.error = describe(replace ? "cannot replace" : "cannot create", path, placed);
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace jorvo
