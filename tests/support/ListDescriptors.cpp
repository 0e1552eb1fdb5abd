// A stand-in setup program: writes the descriptors it was started with, one
// a line, its number and what it is open on, to ./descriptors in its current
// folder, and ends.
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

int main() {
    DIR* listing = opendir("/proc/self/fd");
    if (listing == nullptr) return 1;
    std::map<int, std::string> descriptors;
    while (const dirent* entry = readdir(listing)) {
        if (entry->d_name[0] == '.') continue;
        const int descriptor = std::atoi(entry->d_name);
        // The listing's own descriptor was not inherited.
        if (descriptor == dirfd(listing)) continue;
        char target[4096] = {};
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        readlink(link.c_str(), target, sizeof target - 1);
        descriptors[descriptor] = target;
    }
    closedir(listing);
    {
        std::ofstream out("descriptors.tmp");
        for (const auto& [descriptor, target] : descriptors) {
            out << descriptor << ' ' << target << '\n';
        }
    }
    return std::rename("descriptors.tmp", "descriptors") == 0 ? 0 : 1;
}
