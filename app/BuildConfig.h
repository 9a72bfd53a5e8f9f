#pragma once
// What this build of the viewer is set up for: the DVR family's formats by
// name (looked up in the decoders' tables, so that a wrong name is reported
// rather than guessed), its camera count and its sound.
#include <cstdint>

namespace quillo::config {

inline constexpr const char* kVideoFormat = "ZK_ZKB";
inline constexpr const char* kAudioFormat = "ZK_UPCM8";
inline constexpr int kChannels = 4;
inline constexpr uint32_t kSampleRate = 16000;
inline constexpr int kAudioChannels = 2;

}  // namespace quillo::config
