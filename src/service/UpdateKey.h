#pragma once

#include <string>

// The PEM public key of the operator's update signing key, carried by the
// build; empty for a build without one, whose updates are not checked.
const std::string& UpdateSignerKey();
