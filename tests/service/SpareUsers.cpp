#include "SpareUsers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

bool CanActAsSpareUsers() { return geteuid() == 0; }

void GiveTo(const std::filesystem::path& path, uid_t uid, mode_t mode) {
    lchown(path.c_str(), uid, static_cast<gid_t>(uid));
    chmod(path.c_str(), mode);
}

bool RunAs(uid_t uid, const std::string& command) {
    const std::string id = std::to_string(uid);
    const std::string line = "setpriv --reuid=" + id + " --regid=" + id +
                             " --clear-groups sh -c '" + command + "' 2>/dev/null";
    return std::system(line.c_str()) == 0;
}
