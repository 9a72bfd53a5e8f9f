#pragma once
// The viewer program: one application object that runs the main window modally and ends when it
// closes. `quillo-viewer [FILE]` opens FILE at start-up; `quillo-viewer --connect HOST[:PORT]`
// starts in network mode with the login dialog filled in for that DVR.
#include <QString>
#include <QStringList>

class QWidget;

namespace quillo {

// What the command line asks for. exitCode -1: run the viewer on file (may be empty).
struct ViewerArguments {
    QString file;
    QString connectHost;  // --connect: the DVR to log in to
    int connectPort = 0;  // 0: the port of the settings
    int accelerated = -1;  // --gl 1, --no-gl 0, else the "Use DDraw" setting
    int codec = -1;        // --codec N: recordings of codec type N, else the saved choice
    QString language;      // --lang en|ru for this run, else the saved choice or the locale
    int exitCode = -1;
    QString error;  // for exit code 2
};
// HOST, HOST:PORT or [IPv6]:PORT; port 0 when none is given.
bool ParseConnectTarget(const QString& target, QString* host, int* port);
// args[0] is the program; Qt's own options are already taken out.
ViewerArguments ParseViewerArguments(const QStringList& args);

// False when Qt would find no display to open a window on.
bool DisplayAvailable();

// SIGTERM and SIGINT close window as its Exit command does: a recording is
// completed, a DVR logged out of, the settings saved; dialogs open over it are
// given up. A second signal ends the program at once. Call once, on the UI thread.
void CloseOnTerminationSignals(QWidget* window);

// The program's entry point; returns the process exit status.
int RunViewer(int argc, char** argv);

}  // namespace quillo
