#include "Statement.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <set>

#include "Signing.h"

namespace signing {

namespace {

namespace fs = std::filesystem;

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 1 && IsLeapYear(year) ? 29 : kDays[month];
}

}  // namespace

std::string RootKeyFileName(std::size_t index) { return fmt::format("root-{}.pem", index + 1); }

bool WriteRootKeys(const fs::path& folder, std::string& error) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot create " + folder.string() + ": " + std::strerror(errno);
        return false;
    }
    KeyPair roots[kRootKeys];
    std::string publicHalves;
    std::vector<KeyFile> files;
    for (std::size_t i = 0; i < kRootKeys; ++i) {
        if (!GenerateKeyPair(roots[i], error)) return false;
        publicHalves += roots[i].publicPem;
        files.push_back({folder / RootKeyFileName(i), roots[i].privatePem, true});
    }
    files.push_back({folder / kRootSetFileName, publicHalves});
    return WriteKeyFiles(files, error);
}

TimePoint MonthsAfter(TimePoint time, int months) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm date{};
    gmtime_r(&seconds, &date);
    const int month = date.tm_mon + months;
    date.tm_year += month / 12;
    date.tm_mon = month % 12;
    date.tm_mday = std::min(date.tm_mday, DaysInMonth(date.tm_year + 1900, date.tm_mon));
    return std::chrono::system_clock::from_time_t(timegm(&date));
}

bool KeyStatementText(std::uint64_t serial, TimePoint issued, TimePoint expires,
                      const std::vector<std::string>& keyHexes, std::string& text,
                      std::string& error) {
    const std::set<std::string> distinct(keyHexes.begin(), keyHexes.end());
    if (serial < 1) {
        error = "the serial must be 1 or more";
    } else if (expires <= issued) {
        error = "the statement would expire before it is issued";
    } else if (keyHexes.empty() || keyHexes.size() > kMostStatementKeys) {
        error = fmt::format("a statement names 1 to {} update keys, not {}", kMostStatementKeys,
                            keyHexes.size());
    } else if (distinct.size() != keyHexes.size()) {
        error = "an update key is named twice";
    } else {
        text = fmt::format("vexlin-update-keys 1\nserial {}\nissued {}\nexpires {}\n", serial,
                           ManifestTime(issued), ManifestTime(expires));
        for (const std::string& key : keyHexes) text += "key " + key + "\n";
        return true;
    }
    return false;
}

bool MakeKeyStatement(const std::vector<fs::path>& rootPaths, std::uint64_t serial,
                      TimePoint issued, TimePoint expires, const std::vector<std::string>& keyHexes,
                      SignedStatement& statement, std::string& error) {
    if (rootPaths.size() < kRootsThatSign || rootPaths.size() > kRootKeys) {
        error = fmt::format("a statement is signed by {} to {} roots, not {}", kRootsThatSign,
                            kRootKeys, rootPaths.size());
        return false;
    }
    SignedStatement made;
    if (!KeyStatementText(serial, issued, expires, keyHexes, made.text, error)) return false;
    std::set<std::string> signers;
    for (const fs::path& root : rootPaths) {
        std::string signer;
        std::string signature;
        if (!PublicKeyHexOfFile(root, true, signer, error) ||
            !SignWithKeyFile(root, made.text, signature, error)) {
            return false;
        }
        if (!signers.insert(signer).second) {
            error =
                root.string() + " is a root already given: each signature must be another root's";
            return false;
        }
        made.signatures += signature;
    }
    statement = std::move(made);
    return true;
}

}  // namespace signing
