// Resource ids and the program's resource tables.
#pragma once

#include <span>

#include "pm/runtime.h"

inline constexpr ULONG IDS_TITLE = 0;

// The string table: IDS_TITLE is its only string.
std::span<const pm::StringResource> ProgramStringTable();
