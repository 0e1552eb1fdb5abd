#pragma once

#include <optional>
#include <string>
#include <vector>

#include "framework/base/WinDef.h"

// The bytes of the program's resource `id` of `type` ("PNG" or "ICON"), or
// nothing when the program has no such resource. A PNG picture may come in a
// set drawn at twice its size as well: `scale` 2 finds that one.
std::optional<std::string> FindResourceBytes(const std::string& type, UINT id, int scale = 1);

// The ids of the program's resources of `type`, in ascending order.
std::vector<UINT> FindResourceIds(const std::string& type);

// Hands the pages of the program that hold its resources back to the system,
// once they have been read: a resource asked for later is read from the
// program's file again, as after the system took them under memory pressure.
void ReturnResourcePages();
