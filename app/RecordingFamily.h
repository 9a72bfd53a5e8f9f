#pragma once
// Whether a recording's block headers were written by a recorder of the chosen codec type's
// family. Writers put the number 1 in every block word: big-endian in streams of type 6,
// little-endian in every other type. A file of the other family read with the chosen type
// still gives pictures, but its header fields land elsewhere (a type-0 picture's quantiser
// reads as a channel of 8 and more), so the user must be told before trusting what is shown.
#include <cstdint>
#include <string>

namespace quillo {

enum class BlockWordOrder { kUnknown, kBigEndian, kLittleEndian };

// The order the first blocks of the file (up to a few dozen) agree on; kUnknown when they do
// not, or the file cannot be read.
BlockWordOrder RecordedBlockWordOrder(const std::string& path);
// True only when the file's order is known and is not the one codecType writes.
bool OtherCodecFamily(const std::string& path, int codecType);

}  // namespace quillo
