#include "cli/SourceOpen.h"
#include "stream/InputCheck.h"

#include "cli/Command.h"
#include "cli/Interrupt.h"
#include "platform/UserMessages.h"
#include "stream/StreamBlock.h"

namespace quillo::cli {

bool OpenRecording(FrameSource& source, const std::string& path, bool disk, int codecType) {
    if (!CheckInputFile(path, disk)) return false;
    // The frame source reports a size it cannot find as "Open Error"; fold that into our one line.
    RecordingMessages messages;
    UserMessages* previous = SetMessages(&messages);
    const bool opened = source.Open(path, disk);
    SetMessages(previous);
    if (!opened) {
        const auto texts = messages.Texts();
        FailInput(path, texts.empty() ? "cannot be opened" : texts.front() + " (its size cannot be found)");
        return false;
    }
    if (source.GetSize() < kBlockSize) {
        FailInput(path, kTooShortForRecording);
        return false;
    }
    source.SetFormat(codecType);
    // SIGINT and SIGTERM end a scan through a long stretch without frames too.
    source.SetStopFlag(&InterruptFlag());
    return true;
}

bool StoppedByReadError(const FrameSource& source, bool backward) {
    if (source.Interrupted()) return false;
    const uint64_t pos = source.GetPosition();
    const uint64_t size = source.GetSize();
    return backward ? pos != 0 && pos < size - size % kBlockSize : pos + kBlockSize <= size;
}

void FailReadError(const FrameSource& source, const std::string& path, const std::string& partialOutput) {
    const uint64_t pos = source.GetPosition();
    std::string reason = "read error in the block at byte " + std::to_string(pos - pos % kBlockSize);
    if (!partialOutput.empty()) reason += "; " + partialOutput + " is partial (what came before it)";
    FailInput(path, reason);
}

}  // namespace quillo::cli
