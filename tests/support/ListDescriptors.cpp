// A stand-in setup program: writes the descriptors it was started with, one
// number a line, to ./descriptors in its current folder, and ends.
#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

int main() {
    DIR* listing = opendir("/proc/self/fd");
    if (listing == nullptr) return 1;
    std::set<int> descriptors;
    while (const dirent* entry = readdir(listing)) {
        if (entry->d_name[0] == '.') continue;
        const int descriptor = std::atoi(entry->d_name);
        // The listing's own descriptor was not inherited.
        if (descriptor != dirfd(listing)) descriptors.insert(descriptor);
    }
    closedir(listing);
    {
        std::ofstream out("descriptors.tmp");
        for (const int descriptor : descriptors) out << descriptor << '\n';
    }
    return std::rename("descriptors.tmp", "descriptors") == 0 ? 0 : 1;
}
