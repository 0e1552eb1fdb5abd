#pragma once

#include <string>

#include "Manifest.h"
#include "Options.h"
#include "Statement.h"

// What the operator hands out as its update, made once per run: the setup
// program, its manifest signed with the update key and, for clients built
// before the key statements, with the old key, and the key statement. No
// download's token is in them, so one signature fits every download.
struct Release {
    std::string setup;
    signing::SignedManifest manifest;
    std::string oldSignature;
    signing::SignedStatement statement;
};

// The release `options` ask for: the setup program of --setup-file or the
// built-in script, and its manifest naming the offered version (the client's
// own when none is offered), expiring --manifest-lifetime from now, signed
// with --signing-key and with --old-signing-key; the key statement of
// --key-statement, or one the build's roots sign now. False with the reason
// in `error` (one line, naming the file) when a file cannot be read or a key
// not used.
bool MakeRelease(const Options& options, Release& release, std::string& error);
