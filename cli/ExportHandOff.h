#pragma once
// quillo itself is built without FFmpeg, so that the commands that export
// nothing start without loading its libraries: export-avi (and --version,
// which names their versions) run in quillo-export, a build of the same tool
// with them, which this process becomes with the same arguments.

namespace quillo::cli {

// Replaces this process with quillo-export, given this process's own
// arguments. Returns only when that fails, having said why on stderr; the
// exit status to end with then.
int HandOffToExportProgram(const char* command);

}  // namespace quillo::cli
