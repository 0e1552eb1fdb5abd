#pragma once

#include <string>

#include "Manifest.h"
#include "Options.h"

// What the operator hands out as its update, made once per run: the setup
// program and its signed manifest. No download's token is in them, so one
// signature fits every download.
struct Release {
    std::string setup;
    signing::SignedManifest manifest;
};

// The release `options` ask for: the setup program of --setup-file or the
// built-in script, and its manifest naming the offered version (the client's
// own when none is offered), expiring --manifest-lifetime from now, signed
// with --signing-key. False with the reason in `error` (one line, naming the
// file) when a file cannot be read or the key not used.
bool MakeRelease(const Options& options, Release& release, std::string& error);
