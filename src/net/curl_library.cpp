#include "net/curl_library.h"

#include <dlfcn.h>

#include <mutex>
#include <thread>

namespace jorvo::net {

namespace {

struct Loaded {
    CurlLibrary library;
    bool ok = false;
    std::string error;
};

template <class F>
bool resolve(void* handle, const char* name, F& target, std::string& missing) {
    target = reinterpret_cast<F>(dlsym(handle, name));
    if (!target) missing = name;
    return target != nullptr;
}

void load(Loaded& loaded) {
    void* handle = nullptr;
    for (const char* name : {"libcurl.so.4", "libcurl.so"}) {
        handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (handle) break;
    }
    if (!handle) {
        const char* error = dlerror();
        loaded.error = error ? error : "libcurl not found";
        return;
    }
    CurlLibrary& l = loaded.library;
    decltype(&::curl_global_init) global_init = nullptr;
    std::string missing;
    const bool ok = resolve(handle, "curl_global_init", global_init, missing) &&
                    resolve(handle, "curl_easy_init", l.easy_init, missing) &&
                    resolve(handle, "curl_easy_setopt", l.easy_setopt, missing) &&
                    resolve(handle, "curl_easy_perform", l.easy_perform, missing) &&
                    resolve(handle, "curl_easy_getinfo", l.easy_getinfo, missing) &&
                    resolve(handle, "curl_easy_cleanup", l.easy_cleanup, missing) &&
                    resolve(handle, "curl_easy_strerror", l.easy_strerror, missing) &&
                    resolve(handle, "curl_slist_append", l.slist_append, missing) &&
                    resolve(handle, "curl_slist_free_all", l.slist_free_all, missing);
    if (!ok) {
        loaded.error = "libcurl lacks " + missing;
        return;
    }
    const CURLcode code = global_init(CURL_GLOBAL_DEFAULT);
    if (code != CURLE_OK) {
        loaded.error = "libcurl could not be set up (code " + std::to_string(code) + ")";
        return;
    }
    loaded.ok = true;
}

Loaded& loaded_once() {
    static std::once_flag once;
    static Loaded loaded;
    // On a thread of its own that ends when it is done: curl's global set-up leaves per-thread
    // state of the TLS library behind in the thread that runs it, which is released with that
    // thread (a worker that happened to be first, still running when the program ends, would
    // keep it).
    std::call_once(once, [] { std::thread([] { load(loaded); }).join(); });
    return loaded;
}

}  // namespace

const CurlLibrary* curl_library() {
    Loaded& loaded = loaded_once();
    return loaded.ok ? &loaded.library : nullptr;
}

std::string curl_library_error() {
    return loaded_once().error;
}

}  // namespace jorvo::net
