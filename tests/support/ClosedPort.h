#pragma once

#include <string>

// An address on 127.0.0.1 whose port nothing listens on any more.
std::string ClosedPortUrl();
