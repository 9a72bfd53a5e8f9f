#include "app/ViewerApp.h"

#include <QFile>
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <SDL_hints.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "app/Language.h"
#include "app/MainDialog.h"
#include "app/MessageBoxSink.h"
#include "controls/Resources.h"
#include "export/LibraryVersions.h"
#include "platform/IniFile.h"
#include "platform/SdlVersion.h"
#include "platform/Settings.h"
#include "res/Version.h"

namespace quillo {

namespace {

const char kUsage[] =
    "usage: quillo-viewer [--gl | --no-gl] [--codec N] [--lang en|ru] [FILE]\n"
    "       quillo-viewer [--gl | --no-gl] [--lang en|ru] --connect HOST[:PORT]\n"
    "\n"
    "Plays a TVF recording. FILE is opened at start-up; without it the viewer starts empty\n"
    "(open a file with F2, the open button or by dropping it on the window).\n"
    "\n"
    "Options:\n"
    "  --connect HOST[:PORT]  start in network mode and open the login dialog for the DVR at\n"
    "                         HOST (and PORT, 1-65535; the last port used when left out); the\n"
    "                         password is asked for there\n"
    "  --gl                   draw through OpenGL for this run, whatever the \"Use DDraw\"\n"
    "                         setting says\n"
    "  --no-gl                draw without OpenGL for this run\n"
    "  --codec N              read recordings of codec type N (0-6; 6, \"ZK_ZKB\", unless\n"
    "                         Options says otherwise): type 5 shows its two-channel pictures\n"
    "                         as two cameras\n"
    "  --lang en|ru           speak English or Russian for this run; otherwise the language\n"
    "                         chosen in Options, or the locale's (LC_ALL, LC_MESSAGES, LANG:\n"
    "                         Russian for ru_*, English for any other)\n"
    "  --help                 this text\n"
    "  --version              the version of the viewer and of the libraries it runs with\n"
    "\n"
    "Keys:\n"
    "  ?, F1                  the key list over the video (Escape closes it)\n"
    "  Space                  play or pause\n"
    "  Left, Right            one picture back or forward\n"
    "  Shift+Left, Shift+Right  10 seconds back or forward\n"
    "  Page Up, Page Down     1 minute back or forward\n"
    "  Home, End              the first or the last pictures\n"
    "  Up, Down, M            volume up, down, mute\n"
    "  F, Escape              full screen, leave full screen\n"
    "  [, ]                   play slower, faster\n"
    "  1, 4, 9, 0             pages of 1, 4, 9 or 16 camera slots (1 and 4 again: the next\n"
    "                         camera or page)\n"
    "  S                      snapshot (BMP into the capture folder, also on the clipboard)\n"
    "  Ctrl+O                 open a file\n"
    "  Ctrl+1 ... Ctrl+9      in network mode, the DVR's camera 1 to 9\n"
    "The wheel over the video or the position slider moves 5 seconds a notch, over the\n"
    "volume slider it changes the volume; a right-click gives the whole menu, with the keys\n"
    "of its own commands beside them.\n"
    "\n"
    "Files:\n"
    "  ${XDG_CONFIG_HOME:-~/.config}/quillo-viewer.INI  the settings: section [Quillo Viewer]\n"
    "                         (19 keys), the recent files ([Recent Files]), the codec\n"
    "                         type and the language ([Viewer Options])\n"
    "  ~/ZkCapture            snapshots and local recordings, unless Options names another\n"
    "                         folder\n"
    "\n"
    "Environment:\n"
    "  QUILLO_GL_UPLOAD       copy: OpenGL takes the pictures from the display's memory\n"
    "                         instead of mapped pixel buffers\n"
    "  QT_QPA_PLATFORM, DISPLAY, WAYLAND_DISPLAY  where the window is shown\n";
// --help goes on with the settings (PrintSettingsHelp) and this.
const char kExitStatusHelp[] = "\nExit status: 0 when the window was closed, 1 without a display, 2 bad usage.\n";

// The settings file's keys with their defaults, from the table the settings are read and
// written by, so that the help (and the manual page made from it) names every one.
void PrintSettingsHelp(FILE* out) {
    std::fprintf(out, "\nSettings:\n"
                      "The [%s] section of the settings file, each key with its default:\n", kSettingsSection);
    const ViewerSettings defaults;
    for (const SettingsKey& key : kSettingsTable) {
        std::string value = key.text ? defaults.*key.text : std::to_string(defaults.*key.number);
        // The default folder follows the user's home, not the home of whoever ran --help.
        if (key.text && value == DefaultCapturePath()) value = "$HOME/ZkCapture";
        std::fprintf(out, "  %-22s %s\n", key.name, value.c_str());
    }
}

constexpr const char kNoDisplay[] =
    "quillo-viewer: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set, or the display "
    "cannot be reached); run it on a desktop, or use `quillo info FILE` here\n";

bool EnvSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// Qt ends the process with a fatal message and an abort when its platform plugin finds no display.
// That reaches the user as several lines of plugin advice and a core-dump exit status; one line
// and exit status 1 say the same.
QtMessageHandler g_previousHandler = nullptr;
void StartupMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) {
        std::fputs(kNoDisplay, stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (g_previousHandler) {
        g_previousHandler(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(message));
    }
}

}  // namespace

bool ParseConnectTarget(const QString& target, QString* host, int* port) {
    QString h = target;
    int p = 0;
    // A bracketed IPv6 address keeps its colons: [::1]:8841.
    if (h.startsWith(QLatin1Char('['))) {
        const int close = h.indexOf(QLatin1Char(']'));
        if (close < 0) return false;
        const QString rest = h.mid(close + 1);
        h = h.mid(1, close - 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':'))) return false;
            bool ok = false;
            p = rest.mid(1).toInt(&ok);
            if (!ok || p < 1 || p > 65535) return false;
        }
    } else {
        const int colon = h.lastIndexOf(QLatin1Char(':'));
        if (colon >= 0 && h.indexOf(QLatin1Char(':')) == colon) {
            bool ok = false;
            p = h.mid(colon + 1).toInt(&ok);
            if (!ok || p < 1 || p > 65535) return false;
            h = h.left(colon);
        }
    }
    if (h.isEmpty() || h.contains(QLatin1Char(' '))) return false;
    *host = h;
    *port = p;
    return true;
}

bool DisplayAvailable() {
    // An explicit platform (offscreen, vnc, ...) needs no display server.
    if (EnvSet("QT_QPA_PLATFORM")) return true;
    return EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY");
}

ViewerArguments ParseViewerArguments(const QStringList& args) {
    ViewerArguments result;
    bool optionsEnded = false;
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (!optionsEnded && arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && (arg == QLatin1String("--codec") || arg.startsWith(QLatin1String("--codec=")))) {
            QString value;
            if (arg == QLatin1String("--codec")) {
                if (i + 1 >= args.size()) {
                    result.exitCode = 2;
                    result.error = QStringLiteral("--codec needs a codec type 0-6");
                    return result;
                }
                value = args[++i];
            } else {
                value = arg.mid(8);
            }
            bool ok = false;
            const int codec = value.toInt(&ok);
            if (!ok || codec < 0 || codec > 6) {
                result.exitCode = 2;
                result.error = QStringLiteral("--codec: not a codec type 0-6: ") + value;
                return result;
            }
            result.codec = codec;
            continue;
        }
        if (!optionsEnded && (arg == QLatin1String("--lang") || arg.startsWith(QLatin1String("--lang=")))) {
            QString value;
            if (arg == QLatin1String("--lang")) {
                if (i + 1 >= args.size()) {
                    result.exitCode = 2;
                    result.error = QStringLiteral("--lang needs en or ru");
                    return result;
                }
                value = args[++i];
            } else {
                value = arg.mid(7);
            }
            const std::optional<Language> language = ParseLanguage(value);
            if (!language) {
                result.exitCode = 2;
                result.error = QStringLiteral("--lang: not en or ru: ") + value;
                return result;
            }
            result.language = LanguageCode(*language);
            continue;
        }
        if (!optionsEnded && (arg == QLatin1String("--gl") || arg == QLatin1String("--no-gl"))) {
            result.accelerated = arg == QLatin1String("--gl") ? 1 : 0;
            continue;
        }
        if (!optionsEnded && (arg == QLatin1String("--connect") || arg.startsWith(QLatin1String("--connect=")))) {
            QString target;
            if (arg == QLatin1String("--connect")) {
                if (i + 1 >= args.size()) {
                    result.exitCode = 2;
                    result.error = QStringLiteral("--connect needs HOST[:PORT]");
                    return result;
                }
                target = args[++i];
            } else {
                target = arg.mid(10);
            }
            if (!ParseConnectTarget(target, &result.connectHost, &result.connectPort)) {
                result.exitCode = 2;
                result.error = QStringLiteral("--connect: not HOST[:PORT]: ") + target;
                return result;
            }
            continue;
        }
        if (!optionsEnded && arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
            result.exitCode = 2;
            result.error = QStringLiteral("unknown option ") + arg;
            return result;
        }
        if (!result.file.isEmpty()) {
            result.exitCode = 2;
            result.error = QStringLiteral("only one file can be opened");
            return result;
        }
        result.file = arg;
    }
    return result;
}

namespace {
int g_signalPipe[2] = {-1, -1};

void OnTerminationSignal(int signal) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    // The handler may only hand the signal on; the window closes on its own thread.
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}
}  // namespace

void CloseOnTerminationSignals(QWidget* window) {
    if (g_signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, window);
    QPointer<QWidget> target(window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [target] {
        unsigned char byte = 0;
        while (::read(g_signalPipe[0], &byte, 1) > 0) {
        }
        if (!target) return;
        // Modal dialogs (a login, a message) run loops of their own: they go first,
        // then the window closes from its own loop.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(w);
            if (dialog && dialog != target && dialog->isVisible()) dialog->reject();
        }
        target->close();
    });
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    // Once handled, the next one of the same kind takes its default course: a
    // viewer that does not close can still be ended.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

int RunViewer(int argc, char** argv) {
    // SDL would otherwise turn SIGINT and SIGTERM into quit events that nobody reads here, and the
    // program could no longer be stopped from a terminal or by the session ending.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // An export or a recording into a pipe whose reader goes away ends with a
    // write error ("broken pipe") that the window reports, not with the viewer killed.
    std::signal(SIGPIPE, SIG_IGN);
    // Help needs no display, so it is answered before Qt looks for one.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") break;
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            PrintSettingsHelp(stdout);
            std::fputs(kExitStatusHelp, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("quillo-viewer %s\nQt %s (built with %s)\n%s%s", kVersion, qVersion(), QT_VERSION_STR,
                        LibraryVersions().c_str(), SdlVersion().c_str());
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
        }
    }
    if (!DisplayAvailable()) {
        std::fputs(kNoDisplay, stderr);
        return 1;
    }
    g_previousHandler = qInstallMessageHandler(StartupMessageHandler);
    QApplication app(argc, argv);
    qInstallMessageHandler(g_previousHandler);
    QApplication::setApplicationName(QStringLiteral("Quillo Viewer"));
    QApplication::setApplicationVersion(QString::fromLatin1(kVersion));
    QApplication::setDesktopFileName(QStringLiteral("quillo-viewer"));
    QApplication::setWindowIcon(AppIcon());
    // The time formats are strftime formats written for the C locale: under other
    // locales "%p" can come out empty, and a 12-hour time would lose its AM/PM.
    std::setlocale(LC_TIME, "C");

    // Qt has taken its own options out of the arguments by now.
    const ViewerArguments parsed = ParseViewerArguments(QApplication::arguments());
    if (parsed.exitCode >= 0) {
        std::fprintf(stderr, "quillo-viewer: %s\n%s", qPrintable(parsed.error), kUsage);
        return parsed.exitCode;
    }
    const QString& file = parsed.file;

    if (!parsed.connectHost.isEmpty() && !file.isEmpty()) {
        std::fprintf(stderr, "quillo-viewer: a file and --connect cannot be given together\n%s", kUsage);
        return 2;
    }

    // Every text from here on is in the run's language, Qt's own dialogs too.
    InstallLanguage(ResolveLanguage(parsed.language, LoadLanguageChoice(DefaultProfilePath()), EnvironmentLanguage()));

    // What the core must tell the user (no sound device, a failed link, ...) becomes a box.
    MessageBoxSink messages;
    messages.Install();

    MainDialogOptions options;
    options.acceleratedOverride = parsed.accelerated;
    options.codecOverride = parsed.codec;
    MainDialog dialog(std::move(options));
    messages.SetOwner(&dialog);
    // Qt's text of an argument turns bytes that are not UTF-8 into U+FFFD: the file is opened by
    // the bytes it was given.
    std::string fileBytes;
    for (int i = 1; i < argc && !file.isEmpty(); ++i) {
        if (QFile::decodeName(argv[i]) == file) {
            fileBytes = argv[i];
            break;
        }
    }
    CloseOnTerminationSignals(&dialog);
    dialog.OpenSourceFromCommandLine(file, fileBytes);
    if (!parsed.connectHost.isEmpty()) dialog.ConnectFromCommandLine(parsed.connectHost, parsed.connectPort);
    dialog.Run();
    return 0;
}

}  // namespace quillo
