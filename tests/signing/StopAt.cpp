// Preloaded into vexlin-sign: stops it at one of the calls by which it
// changes the file system (mkdir, creating open, fsync, symlink, rename), the
// STOP_AT-th, before that call is made. STOP_HOW "kill": the process is killed
// there, as by a power cut; "fail": the call fails with EIO. STOP_MARK, a
// file, is made when it stops.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

int calls = 0;

template <typename Function>
Function Real(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// True when this call is to fail; does not come back when it is to be killed.
bool StopsHere() {
    const char* at = std::getenv("STOP_AT");
    if (at == nullptr || ++calls != std::atoi(at)) return false;
    if (const char* mark = std::getenv("STOP_MARK")) {
        const int fd = Real<int (*)(const char*, int, ...)>("open")(mark, O_WRONLY | O_CREAT, 0600);
        if (fd >= 0) close(fd);
    }
    const char* how = std::getenv("STOP_HOW");
    if (how != nullptr && std::strcmp(how, "kill") == 0) raise(SIGKILL);
    errno = EIO;
    return true;
}

int OpenWith(const char* name, const char* path, int flags, va_list rest) {
    const mode_t mode = (flags & O_CREAT) != 0 ? va_arg(rest, mode_t) : 0;
    if ((flags & O_CREAT) != 0 && StopsHere()) return -1;
    return Real<int (*)(const char*, int, ...)>(name)(path, flags, mode);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list rest;
    va_start(rest, flags);
    const int fd = OpenWith("open", path, flags, rest);
    va_end(rest);
    return fd;
}

int open64(const char* path, int flags, ...) {
    va_list rest;
    va_start(rest, flags);
    const int fd = OpenWith("open64", path, flags, rest);
    va_end(rest);
    return fd;
}

int mkdir(const char* path, mode_t mode) {
    return StopsHere() ? -1 : Real<int (*)(const char*, mode_t)>("mkdir")(path, mode);
}

int fsync(int fd) { return StopsHere() ? -1 : Real<int (*)(int)>("fsync")(fd); }

int symlink(const char* target, const char* path) {
    return StopsHere() ? -1 : Real<int (*)(const char*, const char*)>("symlink")(target, path);
}

int rename(const char* from, const char* to) {
    return StopsHere() ? -1 : Real<int (*)(const char*, const char*)>("rename")(from, to);
}

}  // extern "C"
