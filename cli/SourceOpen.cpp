#include "cli/SourceOpen.h"

#include "cli/Command.h"
#include "stream/StreamBlock.h"

namespace quillo::cli {

bool OpenRecording(FrameSource& source, const std::string& path, bool disk, int codecType) {
    if (!CheckInputFile(path, disk)) return false;
    if (!source.Open(path, disk)) {
        FailInput(path, "cannot be opened");
        return false;
    }
    if (source.GetSize() < kBlockSize) {
        FailInput(path, "not a recording (shorter than one 4096-byte block)");
        return false;
    }
    source.SetFormat(codecType);
    return true;
}

}  // namespace quillo::cli
