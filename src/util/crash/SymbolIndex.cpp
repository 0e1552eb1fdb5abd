/*
 * Builds, once, an in-memory table of the function symbols of each module the process has loaded,
 * so that later lookups, including those from signal handlers, only read memory. dl_iterate_phdr
 * hands each module to AddModule, which records its address range and has ReadFunctions collect
 * function symbols from the file's section tables. Modules and symbols are both sorted for binary
 * search. The finished index is published through an atomic pointer and never freed;
 * DescribeAddress finds the module by start address and then the function by offset.
 */
#include "util/crash/SymbolIndex.h"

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
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "util/Paths.h"
#include "util/crash/SignalStack.h"

namespace {

// A function of a module, in 12 bytes: an index holds every function of
// every library the process loaded.
struct Symbol {
    // Symbols whose value or size exceeds 32 bits are skipped while reading, so the narrowing
    // always fits.
    std::uint32_t offset;  // from the module's base
    std::uint32_t size;
    std::uint32_t name;  // in the module's string table
};

struct Module {
    // The load bias from dl_iterate_phdr; start and end span all loadable segments, with end
    // exclusive.
    std::uintptr_t base;  // where the file's addresses start
    std::uintptr_t start;
    std::uintptr_t end;
    std::string path;
    std::string shortName;
    // The string table of the module's file, mapped for good and read only
    // by lookups, so its pages stay on disk until a stack is named.
    const char* names = nullptr;
    std::size_t namesSize = 0;
    std::vector<Symbol> symbols;  // by offset
};

struct SymbolIndex {
    std::vector<Module> modules;  // by start
};

std::atomic<const SymbolIndex*> g_index{nullptr};
// Whether a build has begun: before, no one waits for the index.
std::atomic<bool> g_building{false};

bool ReadAt(int fd, void* into, std::size_t size, std::uint64_t offset) {
    return pread(fd, into, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

// Maps `size` bytes of `fd` from `offset` for good; null when it cannot.
const char* MapForGood(int fd, std::uint64_t offset, std::size_t size) {
    const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    // mmap needs a page-aligned file offset, so the mapping starts lower and the pointer is
    // advanced: with 4096-byte pages, offset 5000 maps from 4096 and returns the mapping plus 904.
    const std::uint64_t from = offset / page * page;
    void* mapped =
        mmap(nullptr, size + (offset - from), PROT_READ, MAP_PRIVATE, fd, static_cast<off_t>(from));
    return mapped == MAP_FAILED ? nullptr : static_cast<const char*>(mapped) + (offset - from);
}

// The function symbols of the module's ELF file at `path`: its symbol table,
// or its dynamic one when it was stripped. The entries are read through a
// small buffer, not mapped: only the names stay mapped.
void ReadFunctions(const std::string& path, Module& module) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat status {};
    Elf64_Ehdr header{};
    std::vector<Elf64_Shdr> sections;
    // Any failed check leaves sections empty, so no table is found and the file is closed with the
    // module holding no symbols.
    const bool valid = fstat(fd, &status) == 0 && ReadAt(fd, &header, sizeof header, 0) &&
                       std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
                       header.e_ident[EI_CLASS] == ELFCLASS64 &&
                       header.e_shentsize == sizeof(Elf64_Shdr) &&
                       header.e_shoff + header.e_shnum * sizeof(Elf64_Shdr) <=
                           static_cast<std::uint64_t>(status.st_size);
    if (valid) {
        sections.resize(header.e_shnum);
        if (!ReadAt(fd, sections.data(), sections.size() * sizeof(Elf64_Shdr), header.e_shoff)) {
            sections.clear();
        }
    }
    const Elf64_Shdr* table = nullptr;
    // A full symbol table wins wherever it appears; a dynamic one is taken only while nothing else
    // has been chosen.
    for (const Elf64_Shdr& section : sections) {
        if (section.sh_type == SHT_SYMTAB) table = &section;
        if (section.sh_type == SHT_DYNSYM && table == nullptr) table = &section;
    }
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (table == nullptr || table->sh_link >= sections.size() ||
        table->sh_offset + table->sh_size > size ||
        sections[table->sh_link].sh_offset + sections[table->sh_link].sh_size > size) {
        close(fd);
        return;
    }
    const Elf64_Shdr& strings = sections[table->sh_link];
    // The mapping outlives the close below; if mapping fails, namesSize stays 0 and the loop reads
    // no entries.
    module.names = MapForGood(fd, strings.sh_offset, strings.sh_size);
    module.namesSize = module.names != nullptr ? strings.sh_size : 0;
    std::vector<Elf64_Sym> entries(4096);
    const std::uint64_t count = table->sh_size / sizeof(Elf64_Sym);
    for (std::uint64_t first = 0; module.names != nullptr && first < count;
         first += entries.size()) {
        const std::size_t read = std::min<std::uint64_t>(entries.size(), count - first);
        if (!ReadAt(fd, entries.data(), read * sizeof(Elf64_Sym),
                    table->sh_offset + first * sizeof(Elf64_Sym))) {
            break;
        }
        for (std::size_t i = 0; i < read; ++i) {
            const Elf64_Sym& entry = entries[i];
            const int type = ELF64_ST_TYPE(entry.st_info);
            // Keeps defined functions with a nonzero address that fit the 32-bit fields and whose
            // name starts inside the mapped string table.
            if ((type == STT_FUNC || type == STT_GNU_IFUNC) && entry.st_shndx != SHN_UNDEF &&
                entry.st_value != 0 && entry.st_value <= UINT32_MAX &&
                entry.st_size <= UINT32_MAX && entry.st_name < module.namesSize) {
                module.symbols.push_back({static_cast<std::uint32_t>(entry.st_value),
                                          static_cast<std::uint32_t>(entry.st_size),
                                          entry.st_name});
            }
        }
    }
    close(fd);
    std::sort(module.symbols.begin(), module.symbols.end(),
              [](const Symbol& a, const Symbol& b) { return a.offset < b.offset; });
    module.symbols.shrink_to_fit();
}

int AddModule(struct dl_phdr_info* info, std::size_t, void* data) {
    auto& modules = *static_cast<std::vector<Module>*>(data);
    Module module;
    module.base = info->dlpi_addr;
    // With no PT_LOAD segment, end stays 0 and the module is skipped.
    module.start = UINTPTR_MAX;
    module.end = 0;
    module.path = info->dlpi_name != nullptr ? info->dlpi_name : "";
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
    ReadFunctions(executable ? "/proc/self/exe" : module.path, module);
    if (executable) module.path = GetModulePath();
    // With no slash, rfind gives npos and npos + 1 wraps to 0, which keeps the whole path.
    module.shortName = module.path.substr(module.path.rfind('/') + 1);
    modules.push_back(std::move(module));
    return 0;
}

const Symbol* FunctionAt(const Module& module, std::uintptr_t address) {
    const std::uintptr_t offset = address - module.base;
    // upper_bound finds the first symbol past the offset, and stepping back gives the nearest one
    // at or before it: with symbols at 0x100 and 0x180, offset 0x1a0 gives 0x180.
    auto at = std::upper_bound(
        module.symbols.begin(), module.symbols.end(), offset,
        [](std::uintptr_t value, const Symbol& symbol) { return value < symbol.offset; });
    if (at == module.symbols.begin()) return nullptr;
    --at;
    // Of the names of one address, the plain one where it has one: "Run",
    // not its "Run.localalias".
    for (auto alias = at; alias->offset == at->offset; --alias) {
        if (std::strchr(module.names + alias->name, '.') == nullptr) {
            at = alias;
            break;
        }
        if (alias == module.symbols.begin()) break;
    }
    // A symbol without a size reaches to the next one.
    if (at->size != 0 && offset >= at->offset + std::uintptr_t{at->size}) return nullptr;
    return &*at;
}

}  // namespace

void BuildSymbolIndex() {
    static std::once_flag once;
    // The flag is set before call_once so that AwaitSymbolIndex waits while a build is running;
    // concurrent callers block in call_once until the first one finishes.
    g_building.store(true);
    std::call_once(once, [] {
        auto index = std::make_unique<SymbolIndex>();
        dl_iterate_phdr(AddModule, &index->modules);
        std::sort(index->modules.begin(), index->modules.end(),
                  [](const Module& a, const Module& b) { return a.start < b.start; });
        // Kept until the process ends: handlers may read it at any time.
        g_index.store(index.release(), std::memory_order_release);
    });
}

void BuildSymbolIndexSoon() {
    // The flag is set before the thread starts, so an AwaitSymbolIndex made right after this call
    // already waits.
    g_building.store(true);
    std::thread([] {
        const ThreadSignalStack signalStack;
        BuildSymbolIndex();
    }).detach();
}

bool AwaitSymbolIndex(int milliseconds) {
    const struct timespec step { 0, 10'000'000 };
    if (!g_building.load()) return false;
    // Polls every 10 ms, so the limit rounds up to a multiple of 10: 25 ms gives up after three
    // sleeps.
    for (int waited = 0; g_index.load(std::memory_order_acquire) == nullptr; waited += 10) {
        if (waited >= milliseconds) return false;
        nanosleep(&step, nullptr);
    }
    return true;
}

void DescribeAddress(std::uintptr_t address, bool returnAddress, SignalSafeText& out) {
    const SymbolIndex* index = g_index.load(std::memory_order_acquire);
    // A return address points past the call, which may already lie in the next function, so the
    // lookup uses one byte earlier while the printed offset still uses the real address. For
    // example, a return address at offset 0x1a5 in a function at 0x180 prints +0x25.
    const std::uintptr_t looked = returnAddress && address > 0 ? address - 1 : address;
    if (index == nullptr) {
        out.Add("?");
        return;
    }
    // The last module starting at or before the address is the only candidate, and the address
    // must also lie below its end.
    const auto after = std::upper_bound(
        index->modules.begin(), index->modules.end(), looked,
        [](std::uintptr_t value, const Module& module) { return value < module.start; });
    if (after == index->modules.begin() || looked >= std::prev(after)->end) {
        out.Add("?");
        return;
    }
    const Module& module = *std::prev(after);
    if (const Symbol* symbol = FunctionAt(module, looked)) {
        out.Add(module.names + symbol->name)
            .Add("+")
            .AddHex(address - module.base - symbol->offset);
        out.Add(" (").Add(module.shortName).Add(")");
    } else {
        out.Add(module.shortName).Add("+").AddHex(address - module.base);
    }
}

// A name starts only at a "_Z" found at the start of the text or after a space, tab, newline or
// '(', and it runs over letters, digits, '_', '.' and '$'. A name the demangler rejects is kept as
// it was.
std::string DemangleNames(std::string_view text) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = text.find("_Z", at);
        const bool begins = start != std::string_view::npos &&
                            (start == 0 || std::strchr(" \t\n(", text[start - 1]) != nullptr);
        if (!begins) {
            // A "_Z" inside a word is copied through along with the text before it: "a_Zb" copies
            // "a_Z" and resumes at 'b'.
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
