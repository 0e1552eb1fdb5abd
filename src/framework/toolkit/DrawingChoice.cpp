#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "framework/toolkit/Toolkit.h"
#include "framework/toolkit/detail/X11.h"

namespace {

// The engine's switches that say how it is to use the GPU.
constexpr const char* kGpuSwitches[] = {"--disable-gpu", "--use-gl", "--use-angle",
                                        "--ignore-gpu-blocklist", "--enable-gpu-rasterization",
                                        "--disable-gpu-compositing", "--in-process-gpu"};

// Extensions only an X server with hardware OpenGL offers: direct rendering,
// or a vendor's own GL.
constexpr const char* kHardwareGl[] = {"DRI3", "DRI2", "NV-GLX", "ATIFGLEXTENSION"};

bool IsSwitch(const std::string& word, const char* name) {
    return word == name || word.starts_with(std::string(name) + "=");
}

// Whether the engine's flags name a GPU switch, and whether they turn the GPU off.
bool FlagsChooseGpu(const std::string& flags, bool& disabled) {
    std::istringstream words(flags);
    bool chosen = false;
    disabled = false;
    for (std::string word; words >> word;) {
        for (const char* name : kGpuSwitches) chosen = chosen || IsSwitch(word, name);
        disabled = disabled || IsSwitch(word, "--disable-gpu");
    }
    return chosen;
}

}  // namespace

namespace framework {

DrawingChoice DecideDrawing(const std::function<std::string(const char*)>& variable,
                            const std::function<std::vector<std::string>()>& extensions) {
    bool disabled = false;
    if (FlagsChooseGpu(variable("QTWEBENGINE_CHROMIUM_FLAGS"), disabled)) {
        return {disabled, disabled ? "软件（QTWEBENGINE_CHROMIUM_FLAGS 关闭了 GPU）"
                                   : "GPU（按 QTWEBENGINE_CHROMIUM_FLAGS 的设置）"};
    }
    const std::string software = variable("LIBGL_ALWAYS_SOFTWARE");
    if (!software.empty() && software != "0") return {true, "软件（LIBGL_ALWAYS_SOFTWARE）"};
    if (variable("QT_QPA_PLATFORM") != "xcb") return {false, "GPU（不在 X11 上，由引擎决定）"};
    const std::vector<std::string> offered = extensions();
    for (const char* name : kHardwareGl) {
        if (std::find(offered.begin(), offered.end(), name) != offered.end()) {
            return {false, std::string("GPU（X 服务器提供 ") + name + "）"};
        }
    }
    return {true, "软件（X 服务器没有 DRI3、DRI2 或显卡厂商的 GL 扩展，只有软件 OpenGL）"};
}

// The extensions of the X server DISPLAY names, over a connection of their
// own: the toolkit has none yet. None when there is no server.
std::vector<std::string> X11ServerExtensions() {
    std::vector<std::string> names;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) == 0) {
        const XcbReply<xcb_list_extensions_reply_t> reply(
            xcb_list_extensions_reply(connection, xcb_list_extensions(connection), nullptr));
        if (reply) {
            for (auto name = xcb_list_extensions_names_iterator(reply.get()); name.rem != 0;
                 xcb_str_next(&name)) {
                names.emplace_back(xcb_str_name(name.data), xcb_str_name_length(name.data));
            }
        }
    }
    xcb_disconnect(connection);
    return names;
}

}  // namespace framework
