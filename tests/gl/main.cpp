// The OpenGL view's tests need an X display with OpenGL. Without one (no DISPLAY, as under ctest)
// a private Xvfb is started for this run; Mesa draws in software there.
// Tests that still find no context skip and say why.
#include <gtest/gtest.h>

#include <QApplication>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/GLVideoView.h"
#include "gl_env.h"

namespace {

pid_t g_server = -1;

void StopServer() {
    if (g_server <= 0) return;
    // The server notes SIGTERM in its handler and acts on it when its wait for clients
    // returns; a signal that lands just before that wait starts is only seen at the
    // wait's end, up to ten minutes later. Asking again wakes it; a server that still
    // stays is killed.
    for (int i = 0; i < 100; ++i) {
        if (i % 5 == 0) kill(g_server, SIGTERM);
        if (waitpid(g_server, nullptr, WNOHANG) == g_server) {
            g_server = -1;
            return;
        }
        usleep(20 * 1000);
    }
    kill(g_server, SIGKILL);
    waitpid(g_server, nullptr, 0);
    g_server = -1;
}

std::string StartServer() {
    int fds[2];
    if (pipe(fds) != 0) return "cannot make a pipe for Xvfb";
    const pid_t pid = fork();
    if (pid < 0) return "cannot start Xvfb";
    if (pid == 0) {
        close(fds[0]);
        // The server goes with this program however it ends, and keeps none of its output
        // channels open (a test runner waits for those to close).
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
        }
        const std::string fd = std::to_string(fds[1]);
        // Local socket only; the display number is chosen by the server and written to fd.
        // Two screens: a window can be moved to another one, which gives it a new context.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-screen", "1",
               "1024x768x24", "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    char buf[32] = {};
    size_t got = 0;
    while (got < sizeof buf - 1) {
        const ssize_t n = read(fds[0], buf + got, sizeof buf - 1 - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
        if (std::memchr(buf, '\n', got)) break;
    }
    close(fds[0]);
    const int display = got > 0 ? std::atoi(buf) : -1;
    if (got == 0 || display < 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return "Xvfb is not installed or did not start";
    }
    g_server = pid;
    std::atexit(StopServer);
    setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
    return std::string();
}

}  // namespace

namespace quillo::gltest {
std::string& NoDisplayReason() {
    static std::string reason;
    return reason;
}

std::string NoContextReason() {
    EnsureApp();
    if (GLVideoView::ContextAvailable()) return {};
    const std::string& why = NoDisplayReason();
    return "no OpenGL context can be made here (" + (why.empty() ? std::string("the display has no GLX") : why) + ")";
}

void EnsureApp() {
    if (QApplication::instance()) return;
    static int argc = 1;
    static char name[] = "test_gl";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}
}  // namespace quillo::gltest

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const char* display = std::getenv("DISPLAY");
    if (!GTEST_FLAG_GET(list_tests) && (!display || !*display)) quillo::gltest::NoDisplayReason() = StartServer();
    // The offscreen platform the other GUI tests use cannot compose OpenGL widgets; X can.
    display = std::getenv("DISPLAY");
    if (display && *display) setenv("QT_QPA_PLATFORM", "xcb", 1);
    const int result = RUN_ALL_TESTS();
    // The application goes before its display does.
    delete qApp;
    StopServer();
    return result;
}
