// The resource decoder over bytes that are not the program's own pictures.
// Input: one byte that picks the resource type (even: RT_POINTER, odd:
// RT_BITMAP), then the resource's bytes. A decoded picture is never empty and
// holds exactly its width times its height in pixels.
#include <cstddef>
#include <cstdint>
#include <span>

#include "check.h"
#include "image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const ULONG type = data[0] % 2 ? RT_BITMAP : RT_POINTER;
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data + 1), size - 1);
    const auto image = pm::DecodeImage(type, bytes);
    if (!image)
        return 0;
    FUZZ_REQUIRE(image->width > 0 && image->height > 0);
    FUZZ_REQUIRE(image->argb.size() == static_cast<std::size_t>(image->width) * image->height);
    // Premultiplied: no colour channel brighter than its alpha.
    for (const std::uint32_t pixel : image->argb) {
        const std::uint32_t alpha = pixel >> 24;
        FUZZ_REQUIRE(((pixel >> 16) & 0xFF) <= alpha && ((pixel >> 8) & 0xFF) <= alpha && (pixel & 0xFF) <= alpha);
    }
    return 0;
}
