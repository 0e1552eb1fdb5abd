/*
 * Builds the chain of trust for a release in a build with root keys. The roots are parsed from
 * PEM, and a key statement is fetched and accepted above a serial floor. Its serial is recorded,
 * and then the manifest is fetched with the update keys the statement names. The floor is the
 * higher of the serial recorded in `folder` and the shipped statement's serial, which
 * ShippedKeySerial gives.
 */
#include "service/SignedRelease.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <vector>

#include "service/KeySerialRecord.h"
#include "service/KeyStatement.h"
#include "service/Signature.h"
#include "service/UpdateKey.h"
#include "util/Log.h"
#include "util/UtcTime.h"

namespace {

// A statement is a few short lines.
constexpr std::size_t kMaxStatementBytes = 1024;
// The statement, in the log's lines.
constexpr char kWhat[] = "密钥声明";

// The statement at `url` when it counts; none, with a log line, otherwise.
std::optional<KeyStatement> FetchKeyStatement(const std::string& url,
                                              const std::vector<std::string>& roots,
                                              std::int64_t lowestSerial) {
    std::string text;
    std::string signatures;
    std::string reason;
    // The bool only decides whether FetchSignedText fetches again; AcceptKeyStatement overwrites
    // `reason` afterwards.
    const auto matches = [&](const std::string& read, const std::string& readSignatures) {
        return SignedByRoots(roots, read, readSignatures, reason);
    };
    if (!FetchSignedText(url, kWhat, kMaxStatementBytes, matches, text, signatures)) {
        return std::nullopt;
    }
    // The time is read once, so acceptance and the issued-after check judge against the same
    // moment.
    const std::time_t now = std::time(nullptr);
    std::optional<KeyStatement> statement =
        AcceptKeyStatement(roots, text, signatures, lowestSerial, now, reason);
    if (!statement) {
        WriteLog("密钥声明校验失败：%s", reason);
    } else if (IssuedAfter(*statement, now)) {
        WriteLog("密钥声明第%d号签发于%s，晚于本机时间%s：本机时钟可能慢了，仍按此声明检查升级。",
                 statement->serial, UtcTimeText(statement->issued), UtcTimeText(now));
    }
    return statement;
}

}  // namespace

std::optional<UpdateManifest> FetchSignedRelease(
    const std::string& rootKeysPem, std::int64_t shippedSerial, const std::string& folder,
    const std::string& keysUrl, const std::string& releaseUrl, const std::string& checkedVersion) {
    const std::vector<std::string> roots = Ed25519PublicKeys(rootKeysPem);
    // The exact count is required; Ed25519PublicKeys gives none when any key is not Ed25519.
    if (roots.size() != kRootKeyCount) {
        WriteLog("密钥声明校验失败：客户端的根密钥不可用");
        return std::nullopt;
    }
    const KeySerialRecord record(folder);
    const std::optional<KeyStatement> statement =
        FetchKeyStatement(keysUrl, roots, std::max(record.Highest(), shippedSerial));
    if (!statement) return std::nullopt;
    // The record is raised only after acceptance; a failed write is logged, and the release is
    // still fetched.
    if (!record.Raise(statement->serial)) {
        WriteLog("写入密钥声明序号记录%s失败！错误码：%d", folder + KeySerialRecord::kFileName,
                 errno);
    }
    return FetchUpdateManifest(releaseUrl, statement->keys, checkedVersion);
}

std::int64_t ShippedKeySerial() {
    if (UpdateRootKeys().empty()) return 0;
    std::string reason;
    std::optional<KeyStatement> statement;
    // The shipped statement is parsed only once the roots have signed it; `reason` comes from
    // whichever step failed.
    if (SignedByRoots(Ed25519PublicKeys(UpdateRootKeys()), ShippedKeyStatement(),
                      ShippedKeyStatementSignatures(), reason)) {
        statement = ParseKeyStatement(ShippedKeyStatement(), reason);
    }
    if (statement) return statement->serial;
    WriteLog("客户端自带的密钥声明无效：%s，不以其序号为下限。", reason);
    return 0;
}
