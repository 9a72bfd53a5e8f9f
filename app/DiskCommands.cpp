// The main window's DVR disk commands: Open Disk with its selection and check dialogs, the
// event list, the time search and the interval.
#include <QMessageBox>

#include <algorithm>
#include <memory>

#include "app/Language.h"
#include "app/DiskDialogs.h"
#include "app/MainDialog.h"
#include "controls/BitmapSlider.h"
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

int MainDialog::RunDiskDialog(QDialog& dialog) {
    return options_.runDialog ? options_.runDialog(dialog) : dialog.exec();
}

void MainDialog::ShowInformation(const QString& caption, const QString& text) {
    if (options_.information) {
        options_.information(caption, text);
    } else {
        QMessageBox::information(this, caption, text, QMessageBox::Ok);
    }
}

void MainDialog::OnOpenDisk() {
    QString device;
    if (options_.chooseDisk) {
        if (!options_.chooseDisk(this, &device)) return;
    } else {
        DiskSelectDialog select(ListPhysicalDrives(), nullptr, this);
        if (RunDiskDialog(select) != QDialog::Accepted) return;
        device = select.Result();
    }
    OpenDisk(device);
}

void MainDialog::OpenDisk(const QString& device) {
    SourceValues& source = source_;
    source.path = device.toStdString();
    CloseCurrentSource();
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
    cameraPages_.BeforeOpen(output_.Display());
    codecWarned_ = false;
    {
        DiskCheckDialog check(
            [this, outcome, name] {
                outcome->scan = ScanDiskInOrder(name, outcome->info);
                if (outcome->scan.status != ScanStatus::kOk) return;
                const RingView ring = PlaybackRing(outcome->info);
                outcome->opened = player_.OpenSource(name, SourceKind::kDisk, ring.firstByte, ring.ringBytes) != 0;
            },
            this);
        RunDiskDialog(check);
    }

    const QString caption = Tr(strings::kDiskOpenError);
    if (outcome->scan.status != ScanStatus::kOk) {
        // Nothing of an earlier disk stays behind for the disk dialogs to show.
        disk_ = DiskInfo{};
        ShowInformation(caption, ScanFailureText(device, outcome->scan.status, outcome->info.sectorCount));
        return;
    }
    disk_ = outcome->info;
    for (const std::string& warning : outcome->scan.warnings) {
        if (warning == kDiskFaultyWarning) ShowInformation(QString(), QString::fromStdString(warning));
        // An empty index whose ring was found from the disk's own blocks is told as that.
        if (warning == kEmptyIndexWarning && outcome->info.indexUsed) {
            ShowInformation(QString(), Tr(strings::kDiskEmptyIndex));
        }
        if (warning == kIndexNotUsedWarning) ShowInformation(QString(), Tr(strings::kDiskIndexNotUsed));
    }
    if (!outcome->opened) {
        disk_ = DiskInfo{};
        ShowInformation(caption, ScanFailureText(device, ScanStatus::kOk, 0));
        return;
    }
    source.diskSource = true;
    cameraPages_.Opened(output_.Display(), player_.Index());
    // An interval belongs to the disk it was set on.
    source.baseBlock = 0;
    source.intervalEndBlock = 0;
    positionShift_ = 0;  // the disk's slider counts blocks of its ring
    // An index that gives no ring (empty, zeroed) leaves the disk to play in its own order:
    // the slider then covers what the player reads, the whole disk.
    if (PlaybackRing(outcome->info).ringBytes == 0) {
        SetPositionRangeFromPlayer();
    } else {
        positionSlider_->SetRange(
            0, static_cast<int>(std::min<uint64_t>(RingViewBlocks(outcome->info), 0x7FFFFFFF)), false);
    }
    ShowSourceCaption();
    update();
}

void MainDialog::GoToDiskTime(uint32_t t) {
    const DiskInfo& info = disk_;
    const TimeSearchResult r = GoToTime(source_.path, info, t);
    const uint64_t position = ChunkViewOffset(info, r.chunk);
    player_.GoTo(position);
    // The go-to ends in pause, where the status poll leaves the slider alone: put it there.
    const int64_t block = int64_t(position / kBlockSize) - source_.baseBlock;
    positionSlider_->SetPos(int(std::clamp<int64_t>(block, positionSlider_->GetRangeMin(),
                                                    positionSlider_->GetRangeMax())));
}

void MainDialog::OnEventList() {
    std::vector<DiskEvent> events;
    ReadEventLog(source_.path, disk_, events);
    EventListDialog dialog(events, this);
    RunDiskDialog(dialog);
    if (const std::optional<uint32_t> t = dialog.ChosenTime()) GoToDiskTime(*t);
}

std::vector<RecordedSpan> MainDialog::DiskSpans() const {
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

void MainDialog::OnTimeSearch() {
    TimeSearchDialog dialog(disk_, this, DiskSpans());
    if (RunDiskDialog(dialog) != QDialog::Accepted) return;
    GoToDiskTime(dialog.SearchTime());
}

void MainDialog::OnInterval() {
    IntervalDialog dialog(disk_, [this](const QString& text) { ShowInformation(QString(), text); }, this);
    if (RunDiskDialog(dialog) != QDialog::Accepted) return;
    SourceValues& source = source_;
    source.baseBlock = dialog.Start();
    source.intervalEndBlock = dialog.End();
    player_.Pause();
    // A start at or after the end leaves an empty slider.
    const int64_t span = std::max<int64_t>(0, source.intervalEndBlock - source.baseBlock);
    positionSlider_->SetRange(0, static_cast<int>(std::min<int64_t>(span, 0x7FFFFFFF)), false);
    // Until the player has gone there, the status poll may still see the old position; the
    // slider at the interval's start makes its correction go to the same place.
    positionSlider_->SetPos(0);
    player_.GoTo(static_cast<uint64_t>(source.baseBlock) * kBlockSize);
    UpdateCommands();
    update();
}

}  // namespace quillo
