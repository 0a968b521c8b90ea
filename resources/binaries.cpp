/*
 * Lists the binary resources by type and id and hands out the list as a static span.
 */
#include "resources/binaries.h"
#include "resources/resources.h"

namespace {

//  type        id        bytes
const pm::BinaryResource binaryTable[] = {
    { RT_BITMAP,  BMP_MENU, bmpMenuBits },
    { RT_POINTER, PTR_APP,  ptrAppBits },
};

} // namespace

std::span<const pm::BinaryResource> ProgramBinaryTable() { return binaryTable; }
