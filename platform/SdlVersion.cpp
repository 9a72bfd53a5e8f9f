/*
 * Formats the version SDL_GetVersion reports at run time, which can differ from the headers
 * compiled against.
 */
#include "platform/SdlVersion.h"

#include <SDL2/SDL.h>

#include <cstdio>

namespace quillo {

std::string SdlVersion() {
    SDL_version sdl;
    SDL_GetVersion(&sdl);
    char text[64];
    std::snprintf(text, sizeof text, "SDL2 %u.%u.%u\n", sdl.major, sdl.minor, sdl.patch);
    return text;
}

}  // namespace quillo
