#pragma once
#include <string>

namespace quillo {

// "SDL2 X.Y.Z\n", the SDL this process has loaded. A file of its own, so that
// a program that plays no sound (the command-line tool) does not load SDL and
// everything SDL loads just to say its version.
std::string SdlVersion();

}  // namespace quillo
