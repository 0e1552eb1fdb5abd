/*
 * A per-thread stack of easy handles: Take pops the last one kept and resets its options but not
 * its connections, or makes a new one when the stack is empty. Keep pushes, and thread exit cleans
 * up whatever is left.
 */
#include "util/CurlIdleHandles.h"

#include <vector>

namespace {

struct IdleHandles {
    IdleHandles() = default;
    ~IdleHandles() {
        for (CURL* handle : handles) curl_easy_cleanup(handle);
    }
    IdleHandles(const IdleHandles&) = delete;
    IdleHandles& operator=(const IdleHandles&) = delete;

    std::vector<CURL*> handles;
};

thread_local IdleHandles t_idle;

}  // namespace

CURL* TakeIdleCurlHandle() {
    if (t_idle.handles.empty()) return curl_easy_init();
    CURL* handle = t_idle.handles.back();
    t_idle.handles.pop_back();
    // The connections, TLS sessions and resolved names stay.
    curl_easy_reset(handle);
    return handle;
}

void KeepIdleCurlHandle(CURL* handle) { t_idle.handles.push_back(handle); }
