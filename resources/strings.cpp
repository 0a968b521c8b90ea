/*
 * Keeps the one-entry string table and returns it as a span.
 */
#include "resources/resources.h"

namespace {

//  id          text
const pm::StringResource stringTable[] = {
    { IDS_TITLE, "Zorvik" },
};

} // namespace

std::span<const pm::StringResource> ProgramStringTable() { return stringTable; }
