#pragma once
// Files written whole or not at all: the bytes go to a temporary file beside the target, are
// flushed to the disk and then renamed onto the target's name, so that a crash, a full disk or
// a reader at the wrong moment sees the old file or the new one, never a part of either.

#include <filesystem>
#include <string>
#include <string_view>

namespace jorvo {

struct FileWriteResult {
    bool ok = false;
    bool existed = false;  // refused because the target exists (only when not replacing)
    std::string error;     // why, when not ok
    explicit operator bool() const { return ok; }
};

// Writes `bytes` as the file `path`. An existing file is replaced (keeping its permissions)
// when `replace` is true and left alone otherwise (`existed` set). A new file gets 0644
// (less the umask).
FileWriteResult write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                                      bool replace = true);

}  // namespace jorvo
