/*
 * Builds, once per process, a table of every loaded ELF object found by dl_iterate_phdr: each
 * module's span of loadable segments and its function symbols read from the file on disk, both
 * sorted by address. The table is published through an atomic pointer and never freed, so
 * DescribeAddress reads it with no lock. BuildSymbolIndexSoon builds it on a detached thread,
 * AwaitSymbolIndex polls for it, and DemangleNames rewrites mangled C++ names in text.
 */
#include "util/SymbolIndex.h"

#include <cxxabi.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// address is absolute, the module's load base plus the file's symbol value; a size of 0 means the
// file gave none.
struct Symbol {
    std::uintptr_t address;
    std::uintptr_t size;
    const char* name;  // in the module's file, mapped for good
};

// start and end span the module's PT_LOAD segments in memory, end exclusive; shortName is the path
// after its last slash.
struct Module {
    std::uintptr_t base;  // where the file's addresses start
    std::uintptr_t start;
    std::uintptr_t end;
    std::string path;
    std::string shortName;
    std::vector<Symbol> symbols;  // by address
};

struct SymbolIndex {
    std::vector<Module> modules;  // by start
};

// Null until BuildSymbolIndex stores a complete table; the release store pairs with acquire loads,
// so readers see the filled vectors.
std::atomic<const SymbolIndex*> g_index{nullptr};

// The function symbols of the ELF file at `path` loaded at `base`: its
// symbol table, or its dynamic one when it was stripped. The file stays
// mapped: the names are read from it.
std::vector<Symbol> FunctionsOf(const std::string& path, std::uintptr_t base) {
    std::vector<Symbol> symbols;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return symbols;
    struct stat status;
    void* mapped = MAP_FAILED;
    // A file no larger than an ELF header is not mapped, which also keeps a zero size away from
    // mmap.
    if (fstat(fd, &status) == 0 && static_cast<std::size_t>(status.st_size) > sizeof(Elf64_Ehdr)) {
        mapped = mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    }
    close(fd);
    if (mapped == MAP_FAILED) return symbols;
    const auto* file = static_cast<const char*>(mapped);
    const auto size = static_cast<std::size_t>(status.st_size);
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(file);
    const bool valid = std::memcmp(header->e_ident, ELFMAG, SELFMAG) == 0 &&
                       header->e_ident[EI_CLASS] == ELFCLASS64 &&
                       header->e_shentsize == sizeof(Elf64_Shdr) &&
                       header->e_shoff + header->e_shnum * sizeof(Elf64_Shdr) <= size;
    if (!valid) {
        munmap(mapped, size);
        return symbols;
    }
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(file + header->e_shoff);
    const Elf64_Shdr* table = nullptr;
    // A SHT_SYMTAB wins wherever it stands, since it overwrites; a SHT_DYNSYM is taken only while
    // nothing is chosen yet.
    for (int i = 0; i < header->e_shnum; ++i) {
        if (sections[i].sh_type == SHT_SYMTAB) table = &sections[i];
        if (sections[i].sh_type == SHT_DYNSYM && table == nullptr) table = &sections[i];
    }
    if (table == nullptr || table->sh_link >= header->e_shnum ||
        table->sh_offset + table->sh_size > size) {
        munmap(mapped, size);
        return symbols;
    }
    const Elf64_Shdr& strings = sections[table->sh_link];
    const auto* entries = reinterpret_cast<const Elf64_Sym*>(file + table->sh_offset);
    for (std::size_t i = 0; i < table->sh_size / sizeof(Elf64_Sym); ++i) {
        const Elf64_Sym& entry = entries[i];
        const int type = ELF64_ST_TYPE(entry.st_info);
        // Kept are defined function and indirect-function symbols with a nonzero value whose name
        // lies inside the string table, itself inside the file.
        if ((type != STT_FUNC && type != STT_GNU_IFUNC) || entry.st_shndx == SHN_UNDEF ||
            entry.st_value == 0 || entry.st_name >= strings.sh_size ||
            strings.sh_offset + strings.sh_size > size) {
            continue;
        }
        symbols.push_back({base + entry.st_value, entry.st_size,
                           file + strings.sh_offset + entry.st_name});
    }
    // Of the names of one address, the plain one last, where lookups take
    // it: "Run", not its "Run.localalias".
    std::sort(symbols.begin(), symbols.end(), [](const Symbol& a, const Symbol& b) {
        if (a.address != b.address) return a.address < b.address;
        return std::strchr(a.name, '.') != nullptr && std::strchr(b.name, '.') == nullptr;
    });
    return symbols;
}

std::string ExecutablePath() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

// Called once per loaded object by dl_iterate_phdr; returning 0 lets the walk go on. An object
// with no PT_LOAD segment keeps end 0 and is left out.
int AddModule(struct dl_phdr_info* info, std::size_t, void* data) {
    auto& modules = *static_cast<std::vector<Module>*>(data);
    Module module{info->dlpi_addr, UINTPTR_MAX, 0, info->dlpi_name != nullptr ? info->dlpi_name : "", {}, {}};
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD) continue;
        module.start = std::min<std::uintptr_t>(module.start, info->dlpi_addr + segment.p_vaddr);
        module.end = std::max<std::uintptr_t>(module.end,
                                              info->dlpi_addr + segment.p_vaddr + segment.p_memsz);
    }
    if (module.end == 0) return 0;
    // The executable is the first, without a name.
    const bool executable = modules.empty() && module.path.empty();
    // The executable's entry has an empty name, so its symbols are read through /proc/self/exe and
    // its real path is filled in afterwards.
    module.symbols = FunctionsOf(executable ? "/proc/self/exe" : module.path, info->dlpi_addr);
    if (executable) module.path = ExecutablePath();
    module.shortName = module.path.substr(module.path.rfind('/') + 1);
    modules.push_back(std::move(module));
    return 0;
}

// upper_bound finds the first symbol above the address; the one before it starts at or below it.
// Symbols at 0x1000 (size 0x40) and 0x2000: 0x1050 steps back to 0x1000, and 0x1050 >= 0x1040
// gives null.
const Symbol* FunctionAt(const Module& module, std::uintptr_t address) {
    const auto after = std::upper_bound(
        module.symbols.begin(), module.symbols.end(), address,
        [](std::uintptr_t value, const Symbol& symbol) { return value < symbol.address; });
    if (after == module.symbols.begin()) return nullptr;
    const Symbol& symbol = *std::prev(after);
    // A symbol without a size reaches to the next one.
    if (symbol.size != 0 && address >= symbol.address + symbol.size) return nullptr;
    return &symbol;
}

}  // namespace

void BuildSymbolIndex() {
    static std::once_flag once;
    // call_once makes a caller that arrives while the detached thread builds wait for that build
    // instead of starting another.
    std::call_once(once, [] {
        auto index = std::make_unique<SymbolIndex>();
        dl_iterate_phdr(AddModule, &index->modules);
        std::sort(index->modules.begin(), index->modules.end(),
                  [](const Module& a, const Module& b) { return a.start < b.start; });
        // Kept until the process ends: handlers may read it at any time.
        g_index.store(index.release(), std::memory_order_release);
    });
}

void BuildSymbolIndexSoon() { std::thread(BuildSymbolIndex).detach(); }

// Counts only the 10 ms sleeps: with 25 it checks at 0, 10, 20 and 30 and gives false at 30; with
// 0 it only tells whether the table exists.
bool AwaitSymbolIndex(int milliseconds) {
    const struct timespec step {0, 10'000'000};
    for (int waited = 0; g_index.load(std::memory_order_acquire) == nullptr; waited += 10) {
        if (waited >= milliseconds) return false;
        nanosleep(&step, nullptr);
    }
    return true;
}

void DescribeAddress(std::uintptr_t address, bool returnAddress, SignalSafeText& out) {
    const SymbolIndex* index = g_index.load(std::memory_order_acquire);
    // A return address points past its call, which may already be the next function; looking up
    // one byte earlier names the caller, while the printed offset still uses the address given.
    const std::uintptr_t looked = returnAddress && address > 0 ? address - 1 : address;
    if (index == nullptr) {
        out.Add("?");
        return;
    }
    const auto after = std::upper_bound(
        index->modules.begin(), index->modules.end(), looked,
        [](std::uintptr_t value, const Module& module) { return value < module.start; });
    // No module starts at or below the address, or the nearest one ends before it: the address
    // lies outside every loaded object.
    if (after == index->modules.begin() || looked >= std::prev(after)->end) {
        out.Add("?");
        return;
    }
    const Module& module = *std::prev(after);
    if (const Symbol* symbol = FunctionAt(module, looked)) {
        out.Add(symbol->name).Add("+").AddHex(address - symbol->address);
        out.Add(" (").Add(module.shortName).Add(")");
    } else {
        // Without a covering symbol the offset is from the module's load base, the value the
        // file's own addresses are relative to.
        out.Add(module.shortName).Add("+").AddHex(address - module.base);
    }
}

// Replaces each token that starts with _Z at the text's start or after a space, tab, newline or
// parenthesis, and runs over letters, digits, _, . and $, by its demangled form; a token
// __cxa_demangle cannot read stays as written.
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
