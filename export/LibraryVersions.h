#pragma once
// The versions of the libraries this process runs with, for `--version`: what
// was loaded, not what the build saw, since a bug report is about the former.
#include <string>

namespace quillo {

// Lines of "NAME VERSION", each ending in a newline: FFmpeg with its libraries,
// zlib and OpenSSL, which every program of the core loads.
// (SDL's is in platform/SdlVersion.h.)
std::string LibraryVersions();

}  // namespace quillo
