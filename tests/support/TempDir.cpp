/*
 * Gives tests a private temporary folder, a scoped working directory and whole-file byte helpers.
 * TempDir creates its folder with mkdtemp and removes it recursively on destruction;
 * ScopedCurrentDir restores the previous working directory when it goes. WaitForFile polls for a
 * path rather than watching for it.
 */
#include "support/TempDir.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vexlin-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, which is why the buffer is passed through data() and
    // then kept.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The folder's owner permissions are put back first, so a test that made the folder itself
    // unreadable or unwritable still has it removed; errors are ignored so the destructor never
    // throws.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(m_path, ignored);
}

ScopedCurrentDir::ScopedCurrentDir(const std::filesystem::path& dir)
    : m_previous(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
}

ScopedCurrentDir::~ScopedCurrentDir() { std::filesystem::current_path(m_previous); }

std::string ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool WaitForFile(const std::filesystem::path& path) {
    using namespace std::chrono;
    const auto giveUp = steady_clock::now() + seconds(10);
    while (!std::filesystem::exists(path)) {
        if (steady_clock::now() > giveUp) return false;
        // Checks every 20 ms until the 10-second deadline passes.
        std::this_thread::sleep_for(milliseconds(20));
    }
    return true;
}
