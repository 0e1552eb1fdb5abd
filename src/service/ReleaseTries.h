#pragma once

#include <ctime>
#include <optional>
#include <string>

// The releases this copy of the client started, so that a setup that does not
// take is not downloaded and run at every start. A release is its version and
// its setup's SHA-256 (empty where the build checks none): the operator
// re-signs a release's manifest daily, so the manifest's own bytes do not
// name it.
//
// The record is one file beside the executable, written whole. Its setup gets
// a second try at the next start (a setup cut off by a kill or a power cut
// deserves one); after a second try the client is still at its old version,
// so the release is put off for a day from that try. A record dated after
// now comes from a clock that stepped back and counts for nothing.
class ReleaseTries {
public:
    static constexpr char kFileName[] = "update.tried";
    static constexpr int kTriesBeforeCoolOff = 2;
    static constexpr std::time_t kCoolOff = 24 * 60 * 60;

    // `folder`: the executable's folder, with its separator.
    explicit ReleaseTries(std::string folder) : m_path(std::move(folder) + kFileName) {}

    // When the release may be tried again, if it is put off at `now`; none
    // when it may be tried now.
    std::optional<std::time_t> PutOffUntil(const std::string& version, const std::string& sha256,
                                           std::time_t now) const;

    // Writes down, before its setup starts, that the release is tried at
    // `now`. False, with errno set, when the record cannot be written.
    bool Started(const std::string& version, const std::string& sha256, std::time_t now) const;

    // The record as it stands.
    struct Record {
        std::string version;
        std::string sha256;
        int tries = 0;
        std::time_t last = 0;
    };
    std::optional<Record> Read() const;

private:
    // The record, when it names this release and is no later than `now`.
    std::optional<Record> ReadFor(const std::string& version, const std::string& sha256,
                                  std::time_t now) const;

    std::string m_path;
};
