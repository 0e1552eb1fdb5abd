// vexlin-sign: makes the operator's keys (the roots, the update keys), the
// key statement the roots sign, and each release's signed manifest.
#include <sys/stat.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Manifest.h"
#include "Signing.h"
#include "Statement.h"

namespace {

// Printed after every usage error and on its own for --help. It gives each command's arguments and
// the files it writes.
const char kUsage[] =
    "usage: vexlin-sign keygen PRIVATE.pem PUBLIC.pem\n"
    "       vexlin-sign roots FOLDER\n"
    "       vexlin-sign keys --serial N --months M --root ROOT.pem --root ROOT.pem\n"
    "                        [--root ROOT.pem] --key UPDATE.pub [--key UPDATE.pub]... OUT\n"
    "       vexlin-sign release UPDATE.pem SETUP VERSION EXPIRES KEYS FOLDER\n"
    "                           [--old-key PRIVATE.pem]\n"
    "       vexlin-sign sign PRIVATE.pem FILE SIGNATURE\n"
    "       vexlin-sign manifest PRIVATE.pem SETUP VERSION EXPIRES OUT\n"
    "  keygen    make a new Ed25519 key pair: PRIVATE.pem (PKCS#8, mode 0600) and\n"
    "            PUBLIC.pem (SubjectPublicKeyInfo); an existing file is never replaced\n"
    "  roots     make the three root key pairs in FOLDER: root-1.pem, root-2.pem and\n"
    "            root-3.pem (private, each to be kept apart, offline) and roots.pem,\n"
    "            their public halves, which the client is built with\n"
    "  keys      write the key statement OUT, and its signatures OUT.sig, by two or\n"
    "            three roots: serial N (higher than every statement before), good for\n"
    "            M months (1 to 12) from now, naming the update keys whose public\n"
    "            halves are given; both are links into OUT.d/current\n"
    "  release   publish in FOLDER the release of the setup program SETUP, version\n"
    "            VERSION (such as 1.0.0.7), its manifest expiring at EXPIRES (UTC,\n"
    "            such as 2026-12-20T12:00:00Z): KobSetup.release signed with the\n"
    "            update key UPDATE.pem, which the statement KEYS must name, and\n"
    "            KobSetup.keys, a copy of KEYS, each with its .sig; with --old-key,\n"
    "            the same manifest as KobSetup.manifest signed with that key, for\n"
    "            clients that carry it. All together, through FOLDER/KobSetup.release.d\n"
    "  sign      write the 64-byte signature of FILE with PRIVATE.pem to SIGNATURE,\n"
    "            replacing it\n"
    "  manifest  write the update manifest of the setup program SETUP, release\n"
    "            VERSION, expiring at EXPIRES to OUT and its signature to OUT.sig,\n"
    "            replacing them together: both are links into OUT.d/current,\n"
    "            a folder of this release's own\n";

// Mode 0644 for every file the sign, manifest, keys and release commands write: the owner reads
// and writes, group and others only read.
constexpr mode_t kPublished = S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH;

// Returns 1 for a run that failed at its work. BadUsage returns 2 and adds the usage text, so a
// caller can tell a wrong command line from a failed run.
int Fail(const std::string& reason) {
    std::cerr << "vexlin-sign: " << reason << std::endl;
    return 1;
}

// Prints the reason and then the usage text.
int BadUsage(const std::string& reason) {
    std::cerr << "vexlin-sign: " << reason << "\n" << kUsage;
    return 2;
}

// Both calls fill `error`, so the message printed is from whichever step failed first.
int Keygen(const std::string& privatePath, const std::string& publicPath) {
    signing::KeyPair keys;
    std::string error;
    if (!signing::GenerateKeyPair(keys, error) ||
        !signing::WriteKeyPair(keys, privatePath, publicPath, error)) {
        return Fail(error);
    }
    return 0;
}

// Why writing `output` would destroy one of `inputs`, the files it is made
// from; empty when it would not.
std::string Overwrites(const std::string& output, const std::vector<std::string>& inputs) {
    for (const std::string& input : inputs) {
        // With an error code, equivalent does not throw. It returns false when a path is missing
        // or cannot be compared, so an output that does not exist yet never clashes.
        std::error_code failed;
        // equivalent compares file identity, not spelling, so "./key.pem", an absolute path or a
        // hard link to an input is caught.
        if (std::filesystem::equivalent(output, input, failed)) {
            return "writing " + output + " would replace " + input + ", which it is made from";
        }
    }
    return {};
}

int Sign(const std::string& keyPath, const std::string& filePath, const std::string& sigPath) {
    // The signature file must not be the key or the file being signed.
    if (const std::string clash = Overwrites(sigPath, {keyPath, filePath}); !clash.empty()) {
        return Fail(clash);
    }
    std::string message;
    std::string signature;
    std::string error;
    // The file is read whole into memory and signed as one message.
    if (!signing::ReadWholeFile(filePath, message, error) ||
        !signing::SignWithKeyFile(keyPath, message, signature, error)) {
        return Fail(error);
    }
    // Reached only after the signature exists, so a failed read or sign leaves any existing
    // SIGNATURE untouched.
    if (!signing::ReplaceFile({sigPath, signature}, kPublished, error)) return Fail(error);
    return 0;
}

// The whole setup program at `setupPath`, and its manifest as release
// `version`, expiring at `expires`, signed with the private key at
// `keyPath`. False with the reason in `error`.
bool ManifestOfSetup(const std::string& keyPath, const std::string& setupPath,
                     const std::string& version, signing::TimePoint expires,
                     signing::SignedManifest& manifest, std::string& error) {
    std::string setup;
    if (!signing::ReadWholeFile(setupPath, setup, error)) return false;
    // A zero-length setup is refused before anything is signed.
    if (setup.empty()) {
        error = setupPath + " is empty: it is no setup program";
        return false;
    }
    return signing::MakeSignedManifest(keyPath, version, setup, expires, manifest, error);
}

// Tests make expired manifests on purpose; a deployment has made a mistake.
void WarnIfPassed(signing::TimePoint expires, const std::string& what) {
    // The test is strict: an expiry equal to now also warns. Callers warn only after publishing,
    // so the files are written either way.
    if (expires > std::chrono::system_clock::now()) return;
    std::cerr << "vexlin-sign: warning: " << signing::ManifestTime(expires)
              << " has passed: clients refuse this " << what << std::endl;
}

int Manifest(const std::string& keyPath, const std::string& setupPath, const std::string& version,
             const std::string& expires, const std::string& outPath) {
    // Parsed first, so a malformed EXPIRES fails before any file is read or written.
    const auto expiry = signing::ParseManifestTime(expires);
    if (!expiry) {
        return Fail("EXPIRES \"" + expires + "\" is not a UTC time such as 2026-12-20T12:00:00Z");
    }
    const std::string sigPath = outPath + ".sig";
    // Each of the two outputs is checked against both inputs before the setup is read.
    for (const std::string& output : {outPath, sigPath}) {
        if (const std::string clash = Overwrites(output, {keyPath, setupPath}); !clash.empty()) {
            return Fail(clash);
        }
    }
    signing::SignedManifest manifest;
    std::string error;
    if (!ManifestOfSetup(keyPath, setupPath, version, *expiry, manifest, error)) {
        return Fail(error);
    }
    // Manifest text and signature are handed over together in one PublishTogether call.
    const signing::FileContent written[] = {{outPath, manifest.text},
                                            {sigPath, manifest.signature}};
    // The expiry warning below follows a successful publish only.
    if (!signing::PublishTogether(written, kPublished, error)) return Fail(error);
    WarnIfPassed(*expiry, "manifest");
    return 0;
}

// All the work of making and writing the three pairs is in WriteRootKeys.
int Roots(const std::string& folder) {
    std::string error;
    if (!signing::WriteRootKeys(folder, error)) return Fail(error);
    return 0;
}

// A whole number from `low` to `high`.
std::optional<std::uint64_t> NumberIn(const std::string& text, std::uint64_t low,
                                      std::uint64_t high) {
    std::uint64_t number = 0;
    // from_chars reads digits only: "", " 3", "+3" and "3x" fail here or on the end test, and a
    // value beyond 64 bits gives an error. NumberIn("13", 1, 12) gives nothing; "7" gives 7.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || number < low || number > high) {
        return std::nullopt;
    }
    return number;
}

// What the keys command is asked to make.
struct KeysRequest {
    // 0 here means not given: NumberIn's low bound of 1 keeps a parsed serial or months from ever
    // being 0.
    std::uint64_t serial = 0;
    std::uint64_t months = 0;
    // Kept as paths, the form MakeKeyStatement is given them in.
    std::vector<std::filesystem::path> roots;
    std::vector<std::string> keys;
    // A list rather than one string, so that a second positional argument can be counted and
    // refused after the loop.
    std::vector<std::string> outs;
};

// The request of `args`: --serial N --months M --root ROOT.pem... --key
// UPDATE.pub... OUT. Empty, or what is wrong with the usage.
std::string ReadKeysRequest(const std::vector<std::string>& args, KeysRequest& request) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Any argument that is not one of the four options and does not start with "--" counts as
        // OUT, so OUT may stand anywhere among the options.
        if (arg != "--serial" && arg != "--months" && arg != "--root" && arg != "--key") {
            if (arg.starts_with("--")) return "keys has no option " + arg;
            request.outs.push_back(arg);
        } else if (++i == args.size()) {
            return arg + " wants a value";
        } else if (arg == "--root") {
            // --root and --key add up over repeats. A repeated --serial or --months keeps its last
            // value.
            request.roots.emplace_back(args[i]);
        } else if (arg == "--key") {
            request.keys.push_back(args[i]);
        } else {
            const bool isSerial = arg == "--serial";
            // The serial may run from 1 to 2^53 and the months from 1 to kMostStatementMonths.
            const auto number = NumberIn(
                args[i], 1,
                isSerial ? std::uint64_t{1} << 53 : std::uint64_t{signing::kMostStatementMonths});
            if (!number) {
                return arg + (isSerial ? " wants a whole number from 1" : " wants 1 to 12") +
                       ", not \"" + args[i] + "\"";
            }
            (isSerial ? request.serial : request.months) = *number;
        }
    }
    // Only presence is checked here. The number of roots given is not limited by this parser.
    if (request.serial == 0 || request.months == 0 || request.roots.empty() ||
        request.keys.empty() || request.outs.size() != 1) {
        return "keys takes --serial, --months, --root, --key and OUT";
    }
    return {};
}

int Keys(const std::vector<std::string>& args) {
    KeysRequest request;
    if (const std::string usage = ReadKeysRequest(args, request); !usage.empty()) {
        return BadUsage(usage);
    }
    const std::string& outPath = request.outs[0];
    // The root paths are turned back into strings so roots and keys go through one Overwrites
    // check together.
    std::vector<std::string> inputs(request.roots.begin(), request.roots.end());
    inputs.insert(inputs.end(), request.keys.begin(), request.keys.end());
    // Both outputs are checked before any key file is read.
    for (const std::string& output : {outPath, outPath + ".sig"}) {
        if (const std::string clash = Overwrites(output, inputs); !clash.empty()) {
            return Fail(clash);
        }
    }
    // Sized up front so each key's hex lands at its own key's index.
    std::vector<std::string> keyHexes(request.keys.size());
    std::string error;
    for (std::size_t i = 0; i < request.keys.size(); ++i) {
        // Called with false here, where the files are UPDATE.pub, and with true in Release, where
        // the file is UPDATE.pem.
        if (!signing::PublicKeyHexOfFile(request.keys[i], false, keyHexes[i], error)) {
            return Fail(error);
        }
    }
    // Floored to whole seconds, so the issue time and the expiry MonthsAfter derives from it carry
    // no fraction.
    const auto issued = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    signing::SignedStatement statement;
    if (!signing::MakeKeyStatement(request.roots, request.serial, issued,
                                   signing::MonthsAfter(issued, static_cast<int>(request.months)),
                                   keyHexes, statement, error)) {
        return Fail(error);
    }
    const signing::FileContent written[] = {{outPath, statement.text},
                                            {outPath + ".sig", statement.signatures}};
    // Statement and signatures are handed over together in one call, only after the statement is
    // fully made.
    if (!signing::PublishTogether(written, kPublished, error)) return Fail(error);
    return 0;
}

// The key statement at `path` and its signatures, as the roots made it: the
// text and two or three signatures; its expiry, when it has passed, warned of.
bool ReadStatement(const std::string& path, signing::SignedStatement& statement,
                   std::string& error) {
    if (!signing::ReadWholeFile(path, statement.text, error) ||
        !signing::ReadWholeFile(path + ".sig", statement.signatures, error)) {
        return false;
    }
    // The .sig must be a whole number of signatures, between kRootsThatSign and kRootKeys of them.
    // With Ed25519's 64-byte signatures, 128 bytes count as 2 and 130 bytes are refused.
    const std::size_t signatures = statement.signatures.size() / signing::kSignatureSize;
    if (!statement.text.starts_with("vexlin-update-keys 1\n") ||
        statement.signatures.size() % signing::kSignatureSize != 0 ||
        signatures < signing::kRootsThatSign || signatures > signing::kRootKeys) {
        error = path + " and its .sig are not a key statement and its roots' signatures";
        return false;
    }
    // "\nexpires " is 9 characters, so expiresAt + 9 is where the time begins, and 20 characters
    // hold one time in the EXPIRES form with its trailing Z.
    const std::size_t expiresAt = statement.text.find("\nexpires ");
    if (expiresAt != std::string::npos) {
        // A statement with no expires line, or a time that does not parse, is still accepted. It
        // only goes without the warning.
        if (const auto expires = signing::ParseManifestTime(
                std::string_view(statement.text).substr(expiresAt + 9, 20))) {
            WarnIfPassed(*expires, "key statement, and every release it comes with");
        }
    }
    return true;
}

// What the release command is asked to publish.
struct ReleaseRequest {
    std::string key;
    std::string setup;
    std::string version;
    std::string expires;
    std::string statement;
    std::filesystem::path folder;
    // Empty: no old pair.
    std::string oldKey;
};

// The request of `args`: UPDATE.pem SETUP VERSION EXPIRES KEYS FOLDER
// [--old-key PRIVATE.pem]. Empty, or what is wrong with the usage.
std::string ReadReleaseRequest(const std::vector<std::string>& args, ReleaseRequest& request) {
    // --old-key may stand anywhere among the arguments. A second one is refused, as is one with no
    // value after it.
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--old-key") {
            if (args[i].starts_with("--")) return "release has no option " + args[i];
            positional.push_back(args[i]);
        } else if (++i == args.size() || !request.oldKey.empty()) {
            return "--old-key wants one PRIVATE.pem";
        } else {
            request.oldKey = args[i];
        }
    }
    // Exactly six positional arguments, taken in the order of the usage.
    if (positional.size() != 6) {
        return "release takes UPDATE.pem, SETUP, VERSION, EXPIRES, KEYS and FOLDER";
    }
    request.key = positional[0];
    request.setup = positional[1];
    request.version = positional[2];
    request.expires = positional[3];
    request.statement = positional[4];
    request.folder = positional[5];
    return {};
}

// `text` and its signature under `name` in `folder`, and `name`.sig.
void AddSigned(std::vector<signing::FileContent>& files, const std::filesystem::path& folder,
               const std::string& name, const std::string& text, const std::string& signature) {
    // Both files sit in `folder`, the signature under the text's name with ".sig" added.
    files.push_back({folder / name, text});
    files.push_back({folder / (name + ".sig"), signature});
}

int Release(const std::vector<std::string>& args) {
    ReleaseRequest request;
    if (const std::string usage = ReadReleaseRequest(args, request); !usage.empty()) {
        return BadUsage(usage);
    }
    const auto expiry = signing::ParseManifestTime(request.expires);
    if (!expiry) {
        return Fail("EXPIRES \"" + request.expires +
                    "\" is not a UTC time such as 2026-12-20T12:00:00Z");
    }
    // All six possible outputs, three names with and without ".sig", are checked even without
    // --old-key. The oldKey is then empty and names no file, so it never clashes.
    for (const char* name :
         {signing::kReleaseFileName, signing::kStatementFileName, signing::kOldManifestFileName}) {
        for (const std::string suffix : {"", ".sig"}) {
            const std::string output = (request.folder / name).string() + suffix;
            if (const std::string clash =
                    Overwrites(output, {request.key, request.setup, request.oldKey});
                !clash.empty()) {
                return Fail(clash);
            }
        }
    }
    signing::SignedStatement statement;
    std::string signer;
    signing::SignedManifest manifest;
    std::string oldSignature;
    std::string error;
    // The statement is validated, and the signer's public key worked out from UPDATE.pem, before
    // the setup is read.
    if (!ReadStatement(request.statement, statement, error) ||
        !signing::PublicKeyHexOfFile(request.key, true, signer, error)) {
        return Fail(error);
    }
    // The signer must appear as a whole line "key <hex>" inside the statement. The newline on each
    // side keeps a longer hex, or one merely containing it, from matching.
    if (statement.text.find("\nkey " + signer + "\n") == std::string::npos) {
        return Fail(request.key + " is not an update key " + request.statement +
                    " names: clients would refuse the release");
    }
    // The old key signs the same manifest text the update key signed, so KobSetup.manifest and
    // KobSetup.release carry identical text.
    if (!ManifestOfSetup(request.key, request.setup, request.version, *expiry, manifest, error) ||
        (!request.oldKey.empty() &&
         !signing::SignWithKeyFile(request.oldKey, manifest.text, oldSignature, error))) {
        return Fail(error);
    }
    // The release and key statement pairs are always listed, the old manifest pair only with
    // --old-key. Nothing is written until every signature exists.
    std::vector<signing::FileContent> files;
    AddSigned(files, request.folder, signing::kReleaseFileName, manifest.text, manifest.signature);
    AddSigned(files, request.folder, signing::kStatementFileName, statement.text,
              statement.signatures);
    if (!request.oldKey.empty()) {
        AddSigned(files, request.folder, signing::kOldManifestFileName, manifest.text,
                  oldSignature);
    }
    // One PublishTogether call for the whole set.
    if (!signing::PublishTogether(files, kPublished, error)) return Fail(error);
    WarnIfPassed(*expiry, "manifest");
    return 0;
}

}  // namespace

// Dispatches on the first argument. keygen, roots, sign and manifest have their counts checked
// here, while keys and release parse `rest` themselves.
int main(int argc, char** argv) {
    // The program name is left out of args.
    const std::vector<std::string> args(argv + 1, argv + argc);
    // --help or -h counts only as the sole argument and exits 0. Anywhere else it is an unknown
    // command or option.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    if (args.empty()) return BadUsage("a command is needed");
    const std::string& command = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (command == "keygen") {
        // The counts include the command itself: keygen's 3 is the command and its two paths.
        if (args.size() != 3) return BadUsage("keygen takes PRIVATE.pem and PUBLIC.pem");
        return Keygen(args[1], args[2]);
    }
    if (command == "roots") {
        if (args.size() != 2) return BadUsage("roots takes FOLDER");
        return Roots(args[1]);
    }
    if (command == "keys") return Keys(rest);
    if (command == "release") return Release(rest);
    if (command == "sign") {
        if (args.size() != 4) return BadUsage("sign takes PRIVATE.pem, FILE and SIGNATURE");
        return Sign(args[1], args[2], args[3]);
    }
    if (command == "manifest") {
        if (args.size() != 6) {
            return BadUsage("manifest takes PRIVATE.pem, SETUP, VERSION, EXPIRES and OUT");
        }
        return Manifest(args[1], args[2], args[3], args[4], args[5]);
    }
    // Anything else, including an option given in place of a command, is a usage error with exit
    // status 2.
    return BadUsage("unknown command \"" + command + "\"");
}
