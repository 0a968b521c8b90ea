// The program's pointer and bitmap resources as pixels: the OS/2 2.x bitmap
// array layout (one device-independent entry) decoded to ARGB.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "pm/pm.h"

namespace pm {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb; // premultiplied, rows top-down
};

// A bitmap (RT_BITMAP) or colour pointer (RT_POINTER) resource; nullopt when
// the bytes are not one that can be shown.
std::optional<Image> DecodeImage(ULONG type, std::span<const std::byte> data);

} // namespace pm
