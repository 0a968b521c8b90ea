// The profile calls: what they check of their arguments and the buffer they
// fill. The files themselves are the profile room's (pm/profile).
#include <algorithm>
#include <cstring>
#include <span>
#include <string_view>

#include "pm/pm.h"
#include "profile.h"
#include "trace.h"

// Each call checks its pointers, passes the work to the profile store and turns a refusal, a
// failure or an exception from that work into FALSE; values travel as raw bytes with a length,
// never as terminated strings.
BOOL PrfQueryProfileData(HINI hini, PCSZ app, PCSZ key, PVOID buffer, ULONG* length)
{
    pm::ApiCall api("PrfQueryProfileData", key ? std::string_view(key) : std::string_view());
    try {
        if (app == nullptr || key == nullptr || length == nullptr)
            return FALSE;
        const auto value = pm::QueryProfileValue(hini, app, key);
        // A null buffer is accepted only with *length 0, which just tests that the value exists.
        if (!value || (buffer == nullptr && *length != 0))
            return FALSE;
        // A longer value is cut: 10 bytes stored with *length 4 copies 4, leaves *length at 4 and
        // still returns TRUE.
        const std::size_t count = std::min<std::size_t>(value->size(), *length);
        // With nothing to copy either pointer may be null, which memcpy does not allow even for
        // zero bytes.
        if (count != 0)
            std::memcpy(buffer, value->data(), count);
        *length = static_cast<ULONG>(count);
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

BOOL PrfWriteProfileData(HINI hini, PCSZ app, PCSZ key, const void* data, ULONG length)
{
    pm::ApiCall api("PrfWriteProfileData", key ? std::string_view(key) : std::string_view());
    try {
        // Null data with length 0 passes and becomes an empty span.
        if (app == nullptr || key == nullptr || (data == nullptr && length != 0))
            return FALSE;
        const std::span value(static_cast<const std::byte*>(data), length);
        return pm::WriteProfileValue(hini, app, key, value) ? TRUE : FALSE;
    } catch (...) {
        return FALSE;
    }
}
