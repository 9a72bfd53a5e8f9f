#include "app/ExportController.h"

#include "app/Language.h"
#include "res/strings_main.h"
#include "stream/DiskLayout.h"
#include "stream/FrameSource.h"
#include "stream/StreamBlock.h"

namespace quillo {

bool TvfExportSpanAllowed(const CommandState& s) {
    return s.sourceOpen && s.engineState == kStatePause && s.markOut > s.markIn &&
           s.markOut - s.markIn < kTvfExportSpanLimit;
}

ExportController::ExportController(WindowHost& host, const SourceValues& source, const DiskController& disks)
    : host_(host), source_(source), disks_(disks) {}

ExportController::~ExportController() = default;

void ExportController::AddCommands(const AddCommandFn& add) {
    add(cmd::kAviExport, Tr(strings::kMenuAviFile), [this] { OnAviExport(); });
    add(cmd::kTvfExport, Tr(strings::kMenuExport), [this] { OnTvfExport(); });
}

bool ExportController::CommandRule(int id, const CommandState& s, CommandStatus* status) {
    if (id != cmd::kTvfExport) return false;
    status->enabled = TvfExportSpanAllowed(s);
    return true;
}

namespace {
// The recording time of the first frame read at a position of the disk's ring view (0: none).
uint32_t BlockTimeAt(const std::string& path, const RingView& ring, uint64_t position) {
    FrameSource source;
    if (!source.Open(path, true)) return 0;
    source.SetPassOverUnreadable(true);
    if (ring.ringBytes != 0) source.SetRing(ring.firstByte, ring.ringBytes);
    source.SetFormat(6);
    source.Seek(position);
    SystemTime t;
    for (int frames = 0; frames < 64 && source.ReadNext(nullptr) != 0; ++frames) {
        if (source.GetTime(t)) return SystemTimeToBlockTime(t);
    }
    return 0;
}
}  // namespace

AviExportDialog::DiskInput ExportController::AviDiskInput() const {
    AviExportDialog::DiskInput disk;
    disk.path = source_.path;
    const RingView ring = PlaybackRing(disks_.Disk());
    disk.ringFirst = ring.firstByte;
    disk.ringBytes = ring.ringBytes;
    // Between the marks when they are set, else the interval when one is, else all of it.
    uint64_t from = 0, to = 0;
    if (source_.markOut > source_.markIn) {
        from = source_.markIn;
        to = source_.markOut;
    } else if (source_.intervalEndBlock > source_.baseBlock) {
        from = uint64_t(source_.baseBlock) * kBlockSize;
        to = uint64_t(source_.intervalEndBlock) * kBlockSize;
    }
    if (to > from) {
        disk.from = BlockTimeAt(disk.path, ring, from);
        disk.to = BlockTimeAt(disk.path, ring, to);
        disk.span = disk.from != 0 && disk.to >= disk.from;
    }
    return disk;
}

void ExportController::OnAviExport() {
    AviExportDialog dialog(host_.Owner());
    // An open disk is what is exported, as the player reads it.
    if (source_.diskSource) dialog.SetDiskInput(AviDiskInput());
    dialog.exec();
}

void ExportController::OnTvfExport() {
    // One dialog for the window's lifetime: it keeps its name and may copy
    // while the player goes on.
    if (!tvfExport_) {
        tvfExport_ = std::make_unique<TvfExportDialog>(
            [this] {
                const SourceValues& v = source_;
                // The marks are the player's positions: on a disk, positions of its ring view.
                const RingView ring = v.diskSource ? PlaybackRing(disks_.Disk()) : RingView{};
                return TvfExportSource{v.path, v.diskSource, v.markIn, v.markOut, ring.firstByte, ring.ringBytes};
            },
            host_.Owner());
        tvfExport_->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }
    tvfExport_->show();
    tvfExport_->raise();
    tvfExport_->activateWindow();
}

}  // namespace quillo
