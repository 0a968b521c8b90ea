// Numbers read from the X protocol's bytes as they came (the server writes
// in the client's byte order), where no library parses them.
#pragma once

#include <cstdint>
#include <cstring>

namespace pm::x11 {

inline std::uint16_t Card16(const std::uint8_t* p)
{
    std::uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline std::uint32_t Card32(const std::uint8_t* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

} // namespace pm::x11
