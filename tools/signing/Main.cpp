// vexlin-sign: makes the update signing key and signs setup programs and
// update manifests with it.
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "Manifest.h"
#include "Signing.h"

namespace {

const char kUsage[] =
    "usage: vexlin-sign keygen PRIVATE.pem PUBLIC.pem\n"
    "       vexlin-sign sign PRIVATE.pem FILE SIGNATURE\n"
    "       vexlin-sign manifest PRIVATE.pem SETUP VERSION EXPIRES OUT\n"
    "  keygen    make a new Ed25519 key pair: PRIVATE.pem (PKCS#8, mode 0600) and\n"
    "            PUBLIC.pem (SubjectPublicKeyInfo); an existing file is never replaced\n"
    "  sign      write the 64-byte signature of FILE with PRIVATE.pem to SIGNATURE,\n"
    "            replacing it\n"
    "  manifest  write the update manifest of the setup program SETUP, release\n"
    "            VERSION (such as 1.0.0.7), expiring at EXPIRES (UTC, such as\n"
    "            2026-12-20T12:00:00Z) to OUT and its signature to OUT.sig,\n"
    "            replacing them together: both are links into OUT.d/current,\n"
    "            a folder of this release's own\n";

constexpr mode_t kPublished = S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH;

int Fail(const std::string& reason) {
    std::cerr << "vexlin-sign: " << reason << std::endl;
    return 1;
}

int BadUsage(const std::string& reason) {
    std::cerr << "vexlin-sign: " << reason << "\n" << kUsage;
    return 2;
}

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
std::string Overwrites(const std::string& output, std::initializer_list<std::string> inputs) {
    for (const std::string& input : inputs) {
        std::error_code failed;
        if (std::filesystem::equivalent(output, input, failed)) {
            return "writing " + output + " would replace " + input + ", which it is made from";
        }
    }
    return {};
}

int Sign(const std::string& keyPath, const std::string& filePath, const std::string& sigPath) {
    if (const std::string clash = Overwrites(sigPath, {keyPath, filePath}); !clash.empty()) {
        return Fail(clash);
    }
    std::string message;
    std::string signature;
    std::string error;
    if (!signing::ReadWholeFile(filePath, message, error) ||
        !signing::SignWithKeyFile(keyPath, message, signature, error)) {
        return Fail(error);
    }
    if (!signing::ReplaceFile({sigPath, signature}, kPublished, error)) return Fail(error);
    return 0;
}

int Manifest(const std::string& keyPath, const std::string& setupPath, const std::string& version,
             const std::string& expires, const std::string& outPath) {
    const auto expiry = signing::ParseManifestTime(expires);
    if (!expiry) {
        return Fail("EXPIRES \"" + expires + "\" is not a UTC time such as 2026-12-20T12:00:00Z");
    }
    const std::string sigPath = outPath + ".sig";
    for (const std::string& output : {outPath, sigPath}) {
        if (const std::string clash = Overwrites(output, {keyPath, setupPath}); !clash.empty()) {
            return Fail(clash);
        }
    }
    std::string setup;
    signing::SignedManifest manifest;
    std::string error;
    if (!signing::ReadWholeFile(setupPath, setup, error)) return Fail(error);
    if (setup.empty()) return Fail(setupPath + " is empty: it is no setup program");
    if (!signing::MakeSignedManifest(keyPath, version, setup, *expiry, manifest, error)) {
        return Fail(error);
    }
    const signing::FileContent written[] = {{outPath, manifest.text},
                                            {sigPath, manifest.signature}};
    if (!signing::PublishTogether(written, kPublished, error)) return Fail(error);
    // Tests make expired manifests on purpose; a deployment has made a mistake.
    if (*expiry <= std::chrono::system_clock::now()) {
        std::cerr << "vexlin-sign: warning: " << expires
                  << " has passed: clients refuse this manifest" << std::endl;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    if (args.empty()) return BadUsage("a command is needed");
    const std::string& command = args[0];
    if (command == "keygen") {
        if (args.size() != 3) return BadUsage("keygen takes PRIVATE.pem and PUBLIC.pem");
        return Keygen(args[1], args[2]);
    }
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
    return BadUsage("unknown command \"" + command + "\"");
}
