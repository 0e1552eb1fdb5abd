/*
 * Builds the Release once per run from Options. It holds the setup program, a manifest over that
 * setup signed with the update key, a second signature of the same manifest text with the old key,
 * and the key statement. Everything is built in a local Release and moved into the caller's only
 * when every step has succeeded.
 */
#include "Release.h"

#include <chrono>

#include "SetupScript.h"
#include "Signing.h"

namespace {

// How long the statement made at the start is good for.
constexpr int kStatementMonths = 6;

// The statement of --key-statement, or one signed now by the build's first
// two roots naming the signing key.
bool MakeStatement(const Options& options, signing::SignedStatement& statement,
                   std::string& error) {
    if (!options.keyStatement.empty()) {
        // The statement and the ".sig" file beside it are read as they stand, with no signing on
        // this path.
        return signing::ReadWholeFile(options.keyStatement, statement.text, error) &&
               signing::ReadWholeFile(options.keyStatement + ".sig", statement.signatures, error);
    }
    std::string signer;
    // The fresh statement names the public half of --signing-key, as hex.
    if (!signing::PublicKeyHexOfFile(options.signingKey, true, signer, error)) return false;
    const std::filesystem::path roots = kDefaultKeyFolder;
    // Truncated to whole seconds, and used both as the start and as the base of the six-month end.
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    return signing::MakeKeyStatement(
        {roots / signing::RootKeyFileName(0), roots / signing::RootKeyFileName(1)}, 1, now,
        signing::MonthsAfter(now, kStatementMonths), {signer}, statement, error);
}

}  // namespace

bool MakeRelease(const Options& options, Release& release, std::string& error) {
    Release made;
    if (options.setupFile.empty()) {
        made.setup = SetupScript(options.clientVersion);
    } else if (!signing::ReadWholeFile(options.setupFile, made.setup, error)) {
        error = "cannot serve the setup: " + error;
        return false;
    } else if (made.setup.empty()) {
        error = "cannot serve the setup: " + options.setupFile + " is empty";
        return false;
    }
    const auto expires = std::chrono::system_clock::now() +
                         std::chrono::seconds(options.manifestLifetimeSeconds);
    // Without --update-to the manifest names the client's own version. The old key signs exactly
    // manifest.text, so both signatures cover the same bytes.
    if (!signing::MakeSignedManifest(options.signingKey,
                                     options.updateTo.value_or(options.clientVersion), made.setup,
                                     expires, made.manifest, error) ||
        !signing::SignWithKeyFile(options.oldSigningKey, made.manifest.text, made.oldSignature,
                                  error)) {
        error = "cannot make the update manifest: " + error;
        return false;
    }
    if (!MakeStatement(options, made.statement, error)) {
        error = "cannot make the key statement: " + error;
        return false;
    }
    // release is touched only here, so on any failure the caller's Release keeps its earlier
    // contents.
    release = std::move(made);
    return true;
}
