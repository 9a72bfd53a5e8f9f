#pragma once
// The viewer program: one application object that runs the main window modally and ends when it
// closes. `quillo-viewer [FILE]` opens FILE at start-up.
namespace quillo {

// The program's entry point; returns the process exit status.
int RunViewer(int argc, char** argv);

}  // namespace quillo
