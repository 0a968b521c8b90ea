// The bytes of the two binary resources, written at build time by genres from
// the artwork in resources/art. The bounds are those of the resource layouts;
// a generated array of another size does not compile.
#pragma once

#include <cstddef>

extern const std::byte bmpMenuBits[1180]; // BMP_MENU, from art/menu.txt
extern const std::byte ptrAppBits[1010];  // PTR_APP, from art/pointer.txt
