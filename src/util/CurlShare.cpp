/*
 * One share handle for the whole process, made on first call and never freed, sharing TLS sessions
 * and resolved names. libcurl calls Lock and Unlock around each use of a shared kind, and the
 * userdata pointer leads them back to this object's mutex for that kind.
 */
#include "util/CurlShare.h"

#include <array>
#include <mutex>

namespace {

struct Share {
    Share() : handle(curl_share_init()) {
        curl_share_setopt(handle, CURLSHOPT_LOCKFUNC, Lock);
        curl_share_setopt(handle, CURLSHOPT_UNLOCKFUNC, Unlock);
        curl_share_setopt(handle, CURLSHOPT_USERDATA, this);
        curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }

    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* share) {
        static_cast<Share*>(share)->locks[data].lock();
    }

    static void Unlock(CURL*, curl_lock_data data, void* share) {
        static_cast<Share*>(share)->locks[data].unlock();
    }

    CURLSH* handle;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
};

}  // namespace

// Kept for the life of the process: handles of threads that end late may still use it.
CURLSH* ProcessCurlShare() {
    static Share* const share = new Share;
    return share->handle;
}
