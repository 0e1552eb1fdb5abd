#pragma once

#include <optional>
#include <string>

#include "framework/WinDef.h"

// The bytes of the program's resource `id` of `type` ("PNG" or "ICON"), or
// nothing when the program has no such resource.
std::optional<std::string> FindResourceBytes(const std::string& type, UINT id);
