// The profile file's text as another program or a broken disk may leave it.
// Input: the file's text, then optionally NUL, application, NUL, key, NUL and
// the value to store. A write keeps every other line as it was read, so the
// text once written must come back unchanged from any later write, every
// line that is not the key's must read back in its place, and the value
// stored must be the value found, before and after a reread.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "profile_document.h"

namespace {

std::string_view NextField(std::string_view& rest)
{
    const auto end = rest.find('\0');
    const std::string_view field = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    return field;
}

// Keys whose values a write of another key must leave alone.
constexpr std::string_view Bystanders[] = { "POSITION", "SELECTINFO" };

constexpr std::string_view Blanks = " \t\r\n\v\f";

std::string_view Strip(std::string_view s)
{
    const auto first = s.find_first_not_of(Blanks);
    return first == std::string_view::npos ? std::string_view() : s.substr(first, s.find_last_not_of(Blanks) - first + 1);
}

// The lines of a text as the profile reads them, after a byte-order mark.
std::vector<std::string_view> LinesOf(std::string_view text)
{
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto at = text.find_first_of("\r\n");
        lines.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            break;
        text.remove_prefix(at + (text.substr(at, 2) == "\r\n" ? 2 : 1));
    }
    return lines;
}

// A line the write of key may replace or drop: an entry of that name in any
// section, or the comment the writer keeps above one.
bool KeysLine(std::string_view line, std::string_view key)
{
    const std::string comment = "; " + std::string(key) + ":";
    if (line.starts_with(comment))
        return true;
    const std::string_view body = Strip(line);
    const auto equals = body.find('=');
    return !body.empty() && body.front() != ';' && body.front() != '[' && equals != std::string_view::npos
        && Strip(body.substr(0, equals)) == key;
}

// Whether every line of before but the key's is in after, in its order.
bool KeepsTheOtherLines(std::string_view before, std::string_view after, std::string_view key)
{
    const std::vector<std::string_view> kept = LinesOf(after);
    auto at = kept.begin();
    for (const std::string_view line : LinesOf(before)) {
        if (KeysLine(line, key))
            continue;
        at = std::find(at, kept.end(), line);
        if (at == kept.end())
            return false;
        ++at;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const std::string_view file = NextField(rest);
    const std::string_view rawApp = rest.empty() ? std::string_view("Zorvik") : NextField(rest);
    const std::string_view rawKey = rest.empty() ? std::string_view("POSITION") : NextField(rest);
    const std::string_view valueText = rest;

    pm::ProfileDocument document(file);
    const std::string written = document.text();
    FUZZ_REQUIRE(pm::ProfileDocument(written).text() == written);

    const auto app = pm::ProfileAppName(rawApp);
    const auto key = pm::ProfileKeyName(rawKey);
    if (!app || !key)
        return 0;
    FUZZ_REQUIRE(pm::ProfileAppName(*app) == app && pm::ProfileKeyName(*key) == key);

    std::vector<std::optional<std::vector<std::byte>>> before;
    for (std::string_view other : Bystanders)
        before.push_back(document.find(*app, other));

    const auto* bytes = reinterpret_cast<const std::byte*>(valueText.data());
    const std::vector<std::byte> value(bytes, bytes + valueText.size());
    document.set(*app, *key, value);
    FUZZ_REQUIRE(document.find(*app, *key) == value);

    const std::string changed = document.text();
    const pm::ProfileDocument reread(changed);
    FUZZ_REQUIRE(reread.text() == changed);
    FUZZ_REQUIRE(reread.find(*app, *key) == value);
    FUZZ_REQUIRE(KeepsTheOtherLines(written, changed, *key));
    for (std::size_t i = 0; i < std::size(Bystanders); ++i) {
        if (Bystanders[i] == *key)
            continue;
        FUZZ_REQUIRE(document.find(*app, Bystanders[i]) == before[i]);
        FUZZ_REQUIRE(reread.find(*app, Bystanders[i]) == before[i]);
    }
    return 0;
}
