#pragma once
// The main window's DVR disk commands: Open Disk with its selection and check dialogs, the
// event list, the time search and the interval, with what the scan found on the disk that
// plays.
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

#include "app/Commands.h"
#include "app/WindowHost.h"
#include "playback/FilePlayer.h"
#include "stream/DiskLayout.h"
#include "stream/DiskSpans.h"

namespace quillo {

// How a controller hands its commands to the window: id, menu text, handler.
using AddCommandFn = std::function<void(int id, const QString& text, std::function<void()> handler)>;

class DiskController {
public:
    static constexpr uint32_t kSpanGapSeconds = 10;

    DiskController(WindowHost& host, FilePlayer& player, SourceValues& source);

    void AddCommands(const AddCommandFn& add);
    // The rules of the disk commands; false for any other command.
    static bool CommandRule(int id, const CommandState& s, CommandStatus* status);

    // Open Disk after its selection: scans the drive or image behind the check dialog and plays it.
    void OpenDisk(const QString& device);
    // Finds the chunk of the open disk's ring for t (seconds since 1970) and goes there.
    void GoToDiskTime(uint32_t t);
    // What the scan found on the disk that plays (all zero for none).
    const DiskInfo& Disk() const { return disk_; }
    // The spans the open disk recorded, as far as the player has indexed its ring.
    std::vector<RecordedSpan> DiskSpans() const;

private:
    void OnOpenDisk();
    void OnEventList();
    void OnTimeSearch();
    void OnInterval();

    WindowHost& host_;
    FilePlayer& player_;
    SourceValues& source_;
    DiskInfo disk_;
};

}  // namespace quillo
