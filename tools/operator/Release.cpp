#include "Release.h"

#include <chrono>

#include "SetupScript.h"
#include "Signing.h"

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
    if (!signing::MakeSignedManifest(options.signingKey,
                                     options.updateTo.value_or(options.clientVersion), made.setup,
                                     expires, made.manifest, error)) {
        error = "cannot make the update manifest: " + error;
        return false;
    }
    release = std::move(made);
    return true;
}
