#include "util/crash/SymbolNames.h"

#include <cxxabi.h>
#include <elf.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <span>
#include <string_view>
#include <utility>

namespace {

// The mapping of a file that holds an address, from /proc/self/maps.
struct Mapping {
    std::uintptr_t start = 0;
    std::uint64_t offset = 0;  // of `start` in the file
    unsigned int major = 0;
    unsigned int minor = 0;
    std::uint64_t inode = 0;
    char path[PATH_MAX] = {};
};

// The lines of a file, read through a buffer of its own; a line longer than
// the buffer is skipped.
class LineReader {
public:
    explicit LineReader(int fd) : m_fd(fd) {}

    bool Next(std::string_view& line) {
        for (;;) {
            const char* newline =
                static_cast<const char*>(std::memchr(m_buffer + m_begin, '\n', m_end - m_begin));
            if (newline != nullptr) {
                const std::size_t at = m_begin;
                m_begin = static_cast<std::size_t>(newline - m_buffer) + 1;
                if (std::exchange(m_skipping, false)) continue;
                line = {m_buffer + at, static_cast<std::size_t>(newline - m_buffer) - at};
                return true;
            }
            if (m_begin == 0 && m_end == sizeof m_buffer) {
                m_skipping = true;
                m_end = 0;
            }
            std::memmove(m_buffer, m_buffer + m_begin, m_end - m_begin);
            m_end -= m_begin;
            m_begin = 0;
            const ssize_t got = read(m_fd, m_buffer + m_end, sizeof m_buffer - m_end);
            if (got <= 0) return false;
            m_end += static_cast<std::size_t>(got);
        }
    }

private:
    int m_fd;
    char m_buffer[8192];
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    bool m_skipping = false;
};

// Takes the number in base `base` at the front of `text`.
std::uint64_t TakeNumber(std::string_view& text, int base) {
    std::uint64_t value = 0;
    std::size_t used = 0;
    for (; used < text.size(); ++used) {
        // Lower case without the locale, which a signal handler may not read.
        const char c = text[used] >= 'A' && text[used] <= 'F' ? text[used] - 'A' + 'a' : text[used];
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : base;
        if (digit >= base) break;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    }
    text.remove_prefix(used);
    return value;
}

// Takes `separator` at the front of `text`: whether it was there.
bool Skip(std::string_view& text, char separator) {
    if (text.empty() || text.front() != separator) return false;
    text.remove_prefix(1);
    return true;
}

// A line of the map, "start-end perms offset major:minor inode   path",
// when it holds `address` in a file.
bool ParseMapping(std::string_view line, std::uintptr_t address, Mapping& mapping) {
    const std::uint64_t start = TakeNumber(line, 16);
    if (!Skip(line, '-')) return false;
    const std::uint64_t end = TakeNumber(line, 16);
    if (address < start || address >= end) return false;
    line.remove_prefix(std::min(line.find(' ', 1), line.size()));
    Skip(line, ' ');
    mapping.start = start;
    mapping.offset = TakeNumber(line, 16);
    Skip(line, ' ');
    mapping.major = static_cast<unsigned int>(TakeNumber(line, 16));
    Skip(line, ':');
    mapping.minor = static_cast<unsigned int>(TakeNumber(line, 16));
    Skip(line, ' ');
    mapping.inode = TakeNumber(line, 10);
    while (Skip(line, ' ')) {
    }
    // Not a file: the stack, the heap, the kernel's pages.
    if (mapping.inode == 0 || !line.starts_with('/') || line.size() >= sizeof mapping.path) {
        return false;
    }
    // The name the file had, where it was deleted since.
    constexpr std::string_view kDeleted = " (deleted)";
    if (line.ends_with(kDeleted)) line.remove_suffix(kDeleted.size());
    std::memcpy(mapping.path, line.data(), line.size());
    mapping.path[line.size()] = '\0';
    return true;
}

bool FindMapping(std::uintptr_t address, Mapping& mapping) {
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    LineReader lines(fd);
    bool found = false;
    for (std::string_view line; !found && lines.Next(line);) {
        found = ParseMapping(line, address, mapping);
    }
    close(fd);
    return found;
}

// The mapped file itself: by its path while that still names it, else (an
// executable replaced or deleted since it started) through /proc/self/exe
// when that is it; -1 when neither is.
int OpenMappedFile(const Mapping& mapping) {
    for (const char* path : {static_cast<const char*>(mapping.path), "/proc/self/exe"}) {
        const int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat status {};
        if (fstat(fd, &status) == 0 && status.st_ino == mapping.inode &&
            major(status.st_dev) == mapping.major && minor(status.st_dev) == mapping.minor) {
            return fd;
        }
        close(fd);
    }
    return -1;
}

bool ReadAt(int fd, void* into, std::size_t size, std::uint64_t offset) {
    return pread(fd, into, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

// The address at `fileOffset` of the file as its symbols give addresses:
// through the loadable segment that holds that offset.
bool FileAddress(int fd, const Elf64_Ehdr& header, std::uint64_t fileOffset,
                 std::uint64_t& address) {
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment{};
        if (!ReadAt(fd, &segment, sizeof segment, header.e_phoff + i * sizeof segment)) {
            return false;
        }
        if (segment.p_type == PT_LOAD && fileOffset >= segment.p_offset &&
            fileOffset - segment.p_offset < segment.p_filesz) {
            address = segment.p_vaddr + (fileOffset - segment.p_offset);
            return true;
        }
    }
    return false;
}

// The symbol table to look in (the full one, else the dynamic one) and its
// string table.
struct Tables {
    Elf64_Shdr symbols{};
    Elf64_Shdr names{};
};

bool FindTables(int fd, const Elf64_Ehdr& header, Tables& tables) {
    bool found = false;
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section{};
        if (!ReadAt(fd, &section, sizeof section, header.e_shoff + i * sizeof section)) {
            return false;
        }
        if (section.sh_type == SHT_SYMTAB || (section.sh_type == SHT_DYNSYM && !found)) {
            tables.symbols = section;
            found = true;
        }
    }
    return found && tables.symbols.sh_link < header.e_shnum &&
           ReadAt(fd, &tables.names, sizeof tables.names,
                  header.e_shoff + tables.symbols.sh_link * sizeof tables.names);
}

// The name at `offset` of the string table, cut to `buffer`'s size.
std::string_view ReadName(int fd, const Tables& tables, std::uint32_t offset,
                          std::span<char> buffer) {
    if (offset >= tables.names.sh_size) return {};
    const std::size_t most = std::min<std::uint64_t>(buffer.size(), tables.names.sh_size - offset);
    const ssize_t got = pread(fd, buffer.data(), most,
                              static_cast<off_t>(tables.names.sh_offset + offset));
    if (got <= 0) return {};
    const std::string_view read(buffer.data(), static_cast<std::size_t>(got));
    return read.substr(0, read.find('\0'));
}

// Of the names of one address, the plain one where it has one: "Run", not
// its "Run.localalias".
bool IsPlainName(int fd, const Tables& tables, std::uint32_t offset) {
    char buffer[1024];
    return ReadName(fd, tables, offset, buffer).find('.') == std::string_view::npos;
}

// The function of the file whose code holds `address` (in the file's own
// terms), if any: the nearest symbol at or before it, within its size (one
// without a size reaches to the next).
bool FindFunction(int fd, const Tables& tables, std::uint64_t address, Elf64_Sym& function) {
    bool found = false;
    bool plain = false;
    Elf64_Sym entries[128];
    const std::uint64_t count = tables.symbols.sh_size / sizeof(Elf64_Sym);
    for (std::uint64_t first = 0; first < count; first += std::size(entries)) {
        const std::size_t read = std::min<std::uint64_t>(std::size(entries), count - first);
        if (!ReadAt(fd, entries, read * sizeof(Elf64_Sym),
                    tables.symbols.sh_offset + first * sizeof(Elf64_Sym))) {
            break;
        }
        for (const Elf64_Sym& entry : std::span(entries, read)) {
            const int type = ELF64_ST_TYPE(entry.st_info);
            if ((type != STT_FUNC && type != STT_GNU_IFUNC) || entry.st_shndx == SHN_UNDEF ||
                entry.st_value == 0 || entry.st_value > address) {
                continue;
            }
            if (!found || entry.st_value > function.st_value) {
                function = entry;
                found = true;
                plain = false;
            } else if (entry.st_value == function.st_value && !plain &&
                       !IsPlainName(fd, tables, function.st_name) &&
                       IsPlainName(fd, tables, entry.st_name)) {
                function = entry;
                plain = true;
            }
        }
    }
    return found && (function.st_size == 0 || address - function.st_value < function.st_size);
}

// Describes the code at `looked` of `mapping`'s module, from the module's
// file, with offsets `past` bytes further on.
void DescribeInModule(std::uintptr_t looked, std::uintptr_t past, const Mapping& mapping,
                      SignalSafeText& out) {
    const std::string_view path(mapping.path);
    const std::string_view module = path.substr(path.rfind('/') + 1);
    const std::uint64_t fileOffset = looked - mapping.start + mapping.offset;
    // Where the file cannot be read: the offset in the file.
    std::uint64_t at = fileOffset;
    const int fd = OpenMappedFile(mapping);
    Elf64_Ehdr header{};
    const bool elf = fd >= 0 && ReadAt(fd, &header, sizeof header, 0) &&
                     std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
                     header.e_ident[EI_CLASS] == ELFCLASS64 && FileAddress(fd, header, fileOffset, at);
    Tables tables;
    Elf64_Sym function{};
    if (elf && FindTables(fd, header, tables) && FindFunction(fd, tables, at, function)) {
        char name[400];
        out.Add(ReadName(fd, tables, function.st_name, name)).Add("+");
        out.AddHex(at + past - function.st_value).Add(" (").Add(module).Add(")");
    } else {
        out.Add(module).Add("+").AddHex(at + past);
    }
    if (fd >= 0) close(fd);
}

}  // namespace

void DescribeAddress(std::uintptr_t address, bool returnAddress, SignalSafeText& out) {
    const std::uintptr_t looked = returnAddress && address > 0 ? address - 1 : address;
    Mapping mapping;
    if (FindMapping(looked, mapping)) {
        DescribeInModule(looked, address - looked, mapping, out);
    } else {
        out.Add("?");
    }
}

std::string DemangleNames(std::string_view text) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = text.find("_Z", at);
        const bool begins = start != std::string_view::npos &&
                            (start == 0 || std::strchr(" \t\n(", text[start - 1]) != nullptr);
        if (!begins) {
            const std::size_t end = start == std::string_view::npos ? text.size() : start + 2;
            out.append(text.substr(at, end - at));
            at = end;
            continue;
        }
        out.append(text.substr(at, start - at));
        std::size_t end = start;
        while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) ||
                                     text[end] == '_' || text[end] == '.' || text[end] == '$')) {
            ++end;
        }
        const std::string mangled(text.substr(start, end - start));
        int status = 0;
        std::unique_ptr<char, decltype(&std::free)> plain(
            abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), &std::free);
        out.append(status == 0 && plain ? plain.get() : mangled);
        at = end;
    }
    return out;
}
