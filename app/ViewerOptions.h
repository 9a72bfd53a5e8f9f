#pragma once
// Viewer preferences kept beside the language choice, in the profile's own section for the
// viewer: the settings section that recorders' profiles share keeps exactly its keys.
#include <string>

namespace quillo {

inline constexpr const char* kKeepAspectKey = "KeepAspect";

// Off when the profile does not say (pictures fill their slots).
bool LoadKeepAspect(const std::string& profilePath);
// False when the profile could not be written (the choice then holds for this run only).
bool SaveKeepAspect(const std::string& profilePath, bool on);

}  // namespace quillo
