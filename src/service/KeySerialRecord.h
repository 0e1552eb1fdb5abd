#pragma once

#include <cstdint>
#include <string>

// The highest serial of a key statement this copy of the client has taken,
// so that an older statement, one that still names a key revoked since, is
// refused. One file beside the executable, written whole.
class KeySerialRecord {
public:
    static constexpr char kFileName[] = "update.keyserial";

    // `folder`: the executable's folder, with its separator.
    explicit KeySerialRecord(std::string folder) : m_path(std::move(folder) + kFileName) {}

    // 0 when there is no record, or it is not one.
    std::int64_t Highest() const;

    // Records `serial` when it is higher than Highest(). False, with errno
    // set, when the record cannot be written.
    bool Raise(std::int64_t serial) const;

private:
    std::string m_path;
};
