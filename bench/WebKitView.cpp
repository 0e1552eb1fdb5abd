// A second engine beside the bare Qt view: WebKitGTK (webkit2gtk-4.1, the
// engine of Tauri and GNOME Web on Linux) showing addresses at given sizes,
// as bench_bare_view does, each view a window of its own: the first view in
// a web context of its own with a persistent profile under $XDG_DATA_HOME,
// the others related to it (they share its context and its settings), with
// the engine's sandbox on and drawing as the engine chooses on the platform.
// A view whose size is followed by the word "hidden" loads its page but is
// never shown. Every page finds the stand-in window.external of the bare
// view. Prints "first paint MS", the time since the epoch in milliseconds,
// when a page first paints, once. The engine trusts the authorities of the
// system's store (GnuTLS's), and no other.
// Usage: bench_webkit_view URL WIDTHxHEIGHT [hidden] [URL WIDTHxHEIGHT [hidden]]...
// Runs until it is ended.
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ViewRequests.h"

namespace {

constexpr char kReportChannel[] = "bench";

void ReportFirstPaint(WebKitUserContentManager* manager, WebKitJavascriptResult*, gpointer) {
    std::printf("first paint %lld\n", static_cast<long long>(g_get_real_time() / 1000));
    std::fflush(stdout);
    g_signal_handlers_disconnect_by_func(manager, reinterpret_cast<gpointer>(ReportFirstPaint),
                                         nullptr);
}

// The page script of every view, which reports the first paint on the
// channel kReportChannel.
WebKitUserContentManager* NewContentManager() {
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    const std::string source = PageScript(std::string("window.webkit.messageHandlers.") +
                                          kReportChannel + ".postMessage(\"first paint\")");
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler(manager, kReportChannel);
    g_signal_connect(manager, (std::string("script-message-received::") + kReportChannel).c_str(),
                     G_CALLBACK(ReportFirstPaint), nullptr);
    return manager;
}

WebKitWebContext* NewContext() {
    const std::string folder = std::string(g_get_user_data_dir()) + "/webkit";
    const std::string cache = folder + "/cache";
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", folder.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    return context;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<ViewRequest> requests = ReadViewRequests(argc, argv);
    if (requests.empty()) {
        std::fprintf(stderr,
                     "usage: bench_webkit_view URL WIDTHxHEIGHT [hidden]"
                     " [URL WIDTHxHEIGHT [hidden]]...\n");
        return 2;
    }
    gtk_init(&argc, &argv);
    WebKitWebContext* context = NewContext();
    WebKitUserContentManager* content = NewContentManager();
    WebKitWebView* first = nullptr;
    for (const ViewRequest& request : requests) {
        GtkWidget* view =
            first == nullptr ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                       "user-content-manager", content, nullptr))
                             : webkit_web_view_new_with_related_view(first);
        if (first == nullptr) first = WEBKIT_WEB_VIEW(view);
        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), request.width, request.height);
        gtk_container_add(GTK_CONTAINER(window), view);
        webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), request.url);
        if (!request.hidden) gtk_widget_show_all(window);
    }
    gtk_main();
    return 0;
}
