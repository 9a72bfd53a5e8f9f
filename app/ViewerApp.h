#pragma once
// The viewer program: one application object that runs the main window modally and ends when it
// closes. `quillo-viewer [FILE]` opens FILE at start-up.
#include <QString>
#include <QStringList>

namespace quillo {

// What the command line asks for. exitCode -1: run the viewer on file (may be empty).
struct ViewerArguments {
    QString file;
    int exitCode = -1;
    QString error;  // for exit code 2
};
// args[0] is the program; Qt's own options are already taken out.
ViewerArguments ParseViewerArguments(const QStringList& args);

// The program's entry point; returns the process exit status.
int RunViewer(int argc, char** argv);

}  // namespace quillo
