#include "SignTool.h"

#include <sys/stat.h>

#include <algorithm>

ChildResult RunSign(Args args) {
    args.insert(args.begin(), kSignProgram);
    return RunToEnd(args);
}

ChildResult RunSignStopped(Args args, const Args& stop) {
    Args command = {"/usr/bin/env", "LD_PRELOAD=" STOP_AT_PRELOAD};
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
