#pragma once

// What the bare views (bench_bare_view, and the WebKitGTK peer bench_webkit_view)
// are asked to show, and the script every page of theirs finds.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

struct ViewRequest {
    const char* url;
    int width;
    int height;
    bool hidden;
};

// The views asked for on the command line, "URL WIDTHxHEIGHT [hidden]" each;
// none when it is not understood.
inline std::vector<ViewRequest> ReadViewRequests(int argc, char** argv) {
    std::vector<ViewRequest> requests;
    for (int i = 1; i < argc; ++i) {
        ViewRequest request{argv[i], 0, 0, false};
        if (i + 1 >= argc || std::sscanf(argv[++i], "%dx%d", &request.width, &request.height) != 2)
            return {};
        if (i + 1 < argc && std::strcmp(argv[i + 1], "hidden") == 0) {
            request.hidden = true;
            ++i;
        }
        requests.push_back(request);
    }
    return requests;
}

// What the client's pages call on window.external, answered in the page; and
// `report`, a statement the top page runs once, at its first paint.
inline std::string PageScript(const std::string& report) {
    return R"(
Object.defineProperty(window, "external", { configurable: true, value: {
  ismc: true, getGsName() { return true; }, getNewMsg() { return true; } } });
if (window === window.top) {
  new PerformanceObserver((list, observer) => {
    )" + report + R"(;
    observer.disconnect();
  }).observe({ type: "paint", buffered: true });
}
)";
}
