#include "app/DiskController.h"

#include <QDialog>

#include <algorithm>
#include <memory>

#include "app/DiskDialogs.h"
#include "app/Language.h"
#include "res/strings_main.h"
#include "res/strings_disk.h"

namespace quillo {

namespace {

QString ScanFailureText(const QString& device, ScanStatus status, uint64_t sectors) {
    QString reason;
    switch (status) {
        case ScanStatus::kCannotOpen:
            reason = QStringLiteral("cannot be opened for reading");
            break;
        case ScanStatus::kNoGeometry:
            reason = QStringLiteral("its size cannot be found");
            break;
        case ScanStatus::kTooSmall:
            reason = QStringLiteral("too small for a DVR disk (%1 sectors)").arg(sectors);
            break;
        case ScanStatus::kOk:
            reason = QStringLiteral("cannot be played");
            break;
    }
    return QStringLiteral("%1: %2").arg(device.isEmpty() ? QStringLiteral("(no disk)") : device, reason);
}

}  // namespace

DiskController::DiskController(WindowHost& host, FilePlayer& player, SourceValues& source)
    : host_(host), player_(player), source_(source) {}

void DiskController::AddCommands(const AddCommandFn& add) {
    add(cmd::kOpenDisk, Tr(strings::kMenuOpenDisk), [this] { OnOpenDisk(); });
    add(cmd::kEventList, Tr(strings::kMenuEventList), [this] { OnEventList(); });
    add(cmd::kTimeSearch, Tr(strings::kMenuTimeSearch), [this] { OnTimeSearch(); });
    add(cmd::kInterval, Tr(strings::kMenuInterval), [this] { OnInterval(); });
}

bool DiskController::CommandRule(int id, const CommandState& s, CommandStatus* status) {
    switch (id) {
        case cmd::kEventList:
        case cmd::kTimeSearch:
        case cmd::kInterval:
            status->enabled = s.diskSource;
            return true;
        default:
            return false;
    }
}

void DiskController::OnOpenDisk() {
    QString device;
    const MainDialogOptions& options = host_.Options();
    if (options.chooseDisk) {
        if (!options.chooseDisk(host_.Owner(), &device)) return;
    } else {
        DiskSelectDialog select(ListPhysicalDrives(), nullptr, host_.Owner());
        if (host_.RunDialog(select) != QDialog::Accepted) return;
        device = select.Result();
    }
    OpenDisk(device);
}

void DiskController::OpenDisk(const QString& device) {
    SourceValues& source = source_;
    source.path = device.toStdString();
    host_.BeforeSourceOpen();
    // Set again once the disk plays; a disk that does not open leaves no disk commands behind.
    source.diskSource = false;

    // The worker scans and opens; what it found reaches the window in one piece when the
    // check dialog has closed, so no widget is touched from the worker.
    struct Outcome {
        DiskInfo info;
        ScanResult scan;
        bool opened = false;
    };
    auto outcome = std::make_shared<Outcome>();
    outcome->info = disk_;
    const std::string name = source.path;
    {
        DiskCheckDialog check(
            [this, outcome, name] {
                outcome->scan = ScanDiskInOrder(name, outcome->info);
                if (outcome->scan.status != ScanStatus::kOk) return;
                const RingView ring = PlaybackRing(outcome->info);
                outcome->opened = player_.OpenSource(name, SourceKind::kDisk, ring.firstByte, ring.ringBytes) != 0;
            },
            host_.Owner());
        host_.RunDialog(check);
    }

    const QString caption = Tr(strings::kDiskOpenError);
    if (outcome->scan.status != ScanStatus::kOk) {
        // Nothing of an earlier disk stays behind for the disk dialogs to show.
        disk_ = DiskInfo{};
        host_.ShowInformation(caption, ScanFailureText(device, outcome->scan.status, outcome->info.sectorCount));
        return;
    }
    disk_ = outcome->info;
    for (const std::string& warning : outcome->scan.warnings) {
        if (warning == kDiskFaultyWarning) host_.ShowInformation(QString(), QString::fromStdString(warning));
        // An empty index whose ring was found from the disk's own blocks is told as that.
        if (warning == kEmptyIndexWarning && outcome->info.indexUsed) {
            host_.ShowInformation(QString(), Tr(strings::kDiskEmptyIndex));
        }
        if (warning == kIndexNotUsedWarning) host_.ShowInformation(QString(), Tr(strings::kDiskIndexNotUsed));
    }
    if (!outcome->opened) {
        disk_ = DiskInfo{};
        host_.ShowInformation(caption, ScanFailureText(device, ScanStatus::kOk, 0));
        return;
    }
    source.diskSource = true;
    // An interval belongs to the disk it was set on.
    source.baseBlock = 0;
    source.intervalEndBlock = 0;
    // An index that gives no ring (empty, zeroed) leaves the disk to play in its own order:
    // the slider then covers what the player reads, the whole disk.
    host_.DiskOpened(PlaybackRing(outcome->info).ringBytes == 0 ? 0 : RingViewBlocks(outcome->info));
}

void DiskController::GoToDiskTime(uint32_t t) {
    const DiskInfo& info = disk_;
    const TimeSearchResult r = GoToTime(source_.path, info, t);
    const uint64_t position = ChunkViewOffset(info, r.chunk);
    player_.GoTo(position);
    // The go-to ends in pause, where the status poll leaves the slider alone: put it there.
    host_.PutSliderAt(int64_t(position / kBlockSize) - source_.baseBlock);
}

void DiskController::OnEventList() {
    std::vector<DiskEvent> events;
    ReadEventLog(source_.path, disk_, events);
    EventListDialog dialog(events, host_.Owner());
    host_.RunDialog(dialog);
    if (const std::optional<uint32_t> t = dialog.ChosenTime()) GoToDiskTime(*t);
}

std::vector<RecordedSpan> DiskController::DiskSpans() const {
    // From the player's index of the ring (every video frame with its time), as far as it
    // has got: what was recorded, span by span, without a read of the disk of its own.
    const DiskInfo& info = disk_;
    const RingView ring = PlaybackRing(info);
    SpanBuilder builder(info, ring.firstByte, ring.ringBytes, kSpanGapSeconds);
    const KeyIndex& index = player_.Index();
    const size_t count = index.Count();
    for (size_t i = 0; i < count; ++i) {
        const KeyIndex::Entry e = index.At(i);
        builder.AddVideo(e.position, e.time, e.channel);
    }
    return builder.Finish();
}

void DiskController::OnTimeSearch() {
    TimeSearchDialog dialog(disk_, host_.Owner(), DiskSpans());
    if (host_.RunDialog(dialog) != QDialog::Accepted) return;
    GoToDiskTime(dialog.SearchTime());
}

void DiskController::OnInterval() {
    IntervalDialog dialog(disk_, [this](const QString& text) { host_.ShowInformation(QString(), text); },
                          host_.Owner());
    if (host_.RunDialog(dialog) != QDialog::Accepted) return;
    SourceValues& source = source_;
    source.baseBlock = dialog.Start();
    source.intervalEndBlock = dialog.End();
    player_.Pause();
    // A start at or after the end leaves an empty slider.
    const int64_t span = std::max<int64_t>(0, source.intervalEndBlock - source.baseBlock);
    // Until the player has gone there, the status poll may still see the old position; the
    // slider at the interval's start makes its correction go to the same place.
    host_.SetSliderSpan(span);
    player_.GoTo(static_cast<uint64_t>(source.baseBlock) * kBlockSize);
    host_.Refresh();
}

}  // namespace quillo
