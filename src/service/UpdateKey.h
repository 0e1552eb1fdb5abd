#pragma once

#include <string>

// What the build carries to check its updates by (see SignedRelease), from
// the files the configuration names: the PEM public keys of the operator's
// three root keys, empty for a build without them, whose updates are not
// checked; and the key statement it ships with and the roots' signatures of
// it, whose serial no statement a copy takes may be below.
const std::string& UpdateRootKeys();
const std::string& ShippedKeyStatement();
const std::string& ShippedKeyStatementSignatures();
