#include "SignTool.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

ChildResult RunSign(Args args) {
    args.insert(args.begin(), kSignProgram);
    return RunToEnd(args);
}

ChildResult RunSignStopped(Args args, const Args& stop) {
    // Built with AddressSanitizer, the tool wants its runtime first of the
    // libraries it loads; the stand-in comes first here, and calls on to it.
    const char* asanOptions = std::getenv("ASAN_OPTIONS");
    Args command = {"/usr/bin/env", "LD_PRELOAD=" STOP_AT_LIBRARY,
                    "ASAN_OPTIONS=" + std::string(asanOptions ? asanOptions : "") +
                        ":verify_asan_link_order=0"};
    command.insert(command.end(), stop.begin(), stop.end());
    command.push_back(kSignProgram);
    command.insert(command.end(), args.begin(), args.end());
    return RunToEnd(command);
}

bool IsOneLine(const std::string& text) {
    return !text.empty() && text.find('\n') == text.size() - 1;
}

std::vector<std::string> Listing(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename());
    }
    std::sort(names.begin(), names.end());
    return names;
}

mode_t ModeOf(const std::filesystem::path& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}
