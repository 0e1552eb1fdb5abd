// The environment guard of the client's test build: setenv, putenv, unsetenv
// and clearenv defined in the executable itself, so that the toolkit's, the
// web engine's and the client's own calls come here first. A write while the
// process has a second thread ends the process with one line on standard
// error: that thread's getenv may be reading the environment meanwhile, and
// glibc does not guard it. A write that gives a variable the value it has
// already passes: the C library replaces the variable's entry in place with
// an equal one, and no reader can tell. Otherwise, with one thread, the C
// library's function does the write.
//
// The threads are counted with plain system calls and the line is written
// with one: nothing here allocates, and the environment is only read, as
// getenv reads it.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

// The number in the "Threads:" line of /proc/self/status; 0 when it cannot
// be read.
int ThreadCount() {
    char status[4096];
    const int file = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (file < 0) return 0;
    size_t length = 0;
    ssize_t got = 0;
    while (length < sizeof status - 1 &&
           (got = read(file, status + length, sizeof status - 1 - length)) > 0) {
        length += static_cast<size_t>(got);
    }
    close(file);
    status[length] = '\0';
    const char* line = std::strstr(status, "\nThreads:");
    if (line == nullptr) return 0;
    const char* digit = line + std::strlen("\nThreads:");
    while (*digit == ' ' || *digit == '\t') ++digit;
    int count = 0;
    for (; *digit >= '0' && *digit <= '9'; ++digit) count = count * 10 + (*digit - '0');
    return count;
}

// Whether the variable `name` (of `length` characters) is set to `value`.
bool Holds(const char* name, size_t length, const char* value) {
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, name, length) == 0 && (*entry)[length] == '=') {
            return std::strcmp(*entry + length + 1, value) == 0;
        }
    }
    return false;
}

// Writes `number` in decimal into the characters just before `end`;
// answers where its first digit is.
char* Decimal(int number, char* end) {
    char* digits = end;
    do {
        *--digits = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number > 0);
    return digits;
}

// Ends the process unless it has exactly one thread. `name` (of `length`
// characters) is the variable `call` writes.
void Guard(const char* call, const char* name, size_t length) {
    const int threads = ThreadCount();
    if (threads == 1) return;
    char count[16];
    char* end = count + sizeof count;
    char* digits = Decimal(threads, end);
    const char* counted = threads > 1 ? " threads running\n" : " threads counted (unreadable)\n";
    iovec parts[] = {
        {const_cast<char*>("environment guard: "), std::strlen("environment guard: ")},
        {const_cast<char*>(call), std::strlen(call)},
        {const_cast<char*>("("), 1},
        {const_cast<char*>(name), length},
        {const_cast<char*>(") with "), std::strlen(") with ")},
        {digits, static_cast<size_t>(end - digits)},
        {const_cast<char*>(counted), std::strlen(counted)},
    };
    writev(STDERR_FILENO, parts, sizeof parts / sizeof parts[0]);
    std::abort();
}

// The length of `text`, which may be null.
size_t Length(const char* text) { return text != nullptr ? std::strlen(text) : 0; }

// The C library's own definition of `symbol`.
template <typename Function>
Function* Real(const char* symbol) {
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, symbol));
}

}  // namespace

extern "C" {

int setenv(const char* name, const char* value, int overwrite) noexcept {
    if (name == nullptr || !Holds(name, std::strlen(name), value)) {
        Guard("setenv", name, Length(name));
    }
    return Real<decltype(setenv)>("setenv")(name, value, overwrite);
}

// "NAME=value" sets NAME; a bare "NAME" removes it.
int putenv(char* assignment) noexcept {
    const char* sign = strchrnul(assignment, '=');
    const auto length = static_cast<size_t>(sign - assignment);
    if (*sign == '\0' || !Holds(assignment, length, sign + 1)) Guard("putenv", assignment, length);
    return Real<decltype(putenv)>("putenv")(assignment);
}

int unsetenv(const char* name) noexcept {
    Guard("unsetenv", name, Length(name));
    return Real<decltype(unsetenv)>("unsetenv")(name);
}

int clearenv() noexcept {
    Guard("clearenv", "", 0);
    return Real<decltype(clearenv)>("clearenv")();
}

}  // extern "C"
