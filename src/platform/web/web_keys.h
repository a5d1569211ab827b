// The browser's key names (KeyboardEvent.code) as the kit's set-1 scan
// codes, the same codes the desktop gives the same keys (sdl_keys.cpp).
#pragma once

#include <string_view>

namespace kit::web {

// 0 for a key the kit has no code for.
int setOneScanCode(std::string_view code);

} // namespace kit::web
