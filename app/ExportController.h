#pragma once
// The main window's export commands: the AVI export of the open file or disk, and the TVF
// export of the span between the marks, with the one TVF export dialog the window keeps.
#include <memory>

#include "app/Commands.h"
#include "app/DiskController.h"
#include "app/ExportDialogs.h"
#include "app/WindowHost.h"

namespace quillo {

class ExportController {
public:
    // disks: the disk that plays, which an export of a disk reads as the player does.
    ExportController(WindowHost& host, const SourceValues& source, const DiskController& disks);
    ~ExportController();

    void AddCommands(const AddCommandFn& add);
    // The rules of the export commands; false for any other command.
    static bool CommandRule(int id, const CommandState& s, CommandStatus* status);

    // What the AVI export takes from the open disk: its ring view and the recording times
    // between the marks (or of the interval).
    AviExportDialog::DiskInput AviDiskInput() const;

private:
    void OnAviExport();
    void OnTvfExport();

    WindowHost& host_;
    const SourceValues& source_;
    const DiskController& disks_;
    // Made on first use; a copy it runs may outlast the dialog's window.
    std::unique_ptr<TvfExportDialog> tvfExport_;
};

}  // namespace quillo
