#pragma once
// The updater's two pieces of work off the UI thread: deciding from the release site's signed
// record whether there is something to offer, and installing it (download, checks, unpacking,
// the hand-over script). Both write the update log and report by their result.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>

#include "net/update_fetch.h"
#include "net/update_marker.h"
#include "net/update_record.h"

namespace jorvo::update {

// What one update needs beyond the record: where things are and whom to trust.
struct UpdateSetup {
    std::string check_url;       // the version record's address; empty: no check
    std::string public_key_hex;  // the publisher's Ed25519 key
    std::string ca_file;         // empty: the system's trust store
    std::string user_agent = "JorvoGo-Updater";
    std::string running_version;
    std::filesystem::path install_dir;  // folder the client runs from
    std::filesystem::path executable;   // the running client inside it
    std::filesystem::path data_dir;     // marker, lock, engine baseline
    std::filesystem::path home_dir;     // the two logs
    std::filesystem::path temp_parent;  // where the installer's folder goes; empty: the system's
    std::string environment = "production";  // the edition whose records are believed
    // The record is waited for 5 s in all (the login window waits for it); an archive may
    // stall for its time-out and must arrive whole within its deadline.
    double record_timeout_s = 5;
    double archive_timeout_s = 60;
    double archive_deadline_s = 1800;
    double engine_timeout_s = 600;
    double engine_deadline_s = 3600;
    // Fetches the version record; empty: in this process. The client passes its fetch helper
    // (a process of its own) when it has one.
    std::function<FetchResult(const std::string& url, const FetchOptions& options)> fetch_record;
};

struct CheckOutcome {
    enum class Next {
        Login,   // nothing to offer now
        Prompt,  // offer `offer`
        Refuse,  // the site answered with something that fails its checks: tell the user
    };
    Next next = Next::Login;
    std::string error;  // for Refuse: what the user is told, in the user's language
    // The offer: the archive chosen (full or delta) with its checksum, the engine archive when
    // the engine changes, and the note that says so.
    std::string version;
    ArchiveRef archive;
    ArchiveRef katago;  // url empty: the engine stays
    std::string large_note;
};

// Fetches and checks the record, settles the engine baseline and decides. Network failures
// lead to the login screen (logged only); a record failing its signature or fields is refused.
CheckOutcome run_check(const UpdateSetup& setup, UpdateLog& log);

// What run_check fetches the record from (the address with a cache-buster of the current
// second) and with.
std::string record_url(const UpdateSetup& setup);
FetchOptions record_options(const UpdateSetup& setup);

struct InstallOutcome {
    bool ok = false;
    std::filesystem::path script;  // ready to launch when ok
    std::string error;             // shown to the user when !ok, in the user's language
    std::string detail;            // the technical cause, for the log
};

// Called with each status text; pauses go through `pause_ms` (0 in tests).
struct InstallHooks {
    std::function<void(const std::string&)> set_status;
    int pause_ms = 300;
};

// Downloads, verifies and unpacks the offer, writes the script and the hand-over marker.
// Nothing of the installation is touched here: the script does that after this process ends,
// and removes the installer's temporary folder; a failure here removes it at once.
InstallOutcome run_install(const UpdateSetup& setup, const CheckOutcome& offer, pid_t client_pid,
                           const InstallHooks& hooks, UpdateLog& log);

}  // namespace jorvo::update
