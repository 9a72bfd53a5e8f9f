// The position slider on sources of any 64-bit size: its int range must not
// wrap (8 TiB is 2^31 blocks), or the status poll takes every position for the
// end and pauses playback as soon as it starts.
#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>

#include "app/MainDialog.h"
#include "app/MainLayout.h"
#include "common/testutil.h"
#include "controls/QtTestSupport.h"
#include "playback/PlayerState.h"

namespace quillo {
namespace {

TEST(SliderScale, AnySizeFitsTheSliderAndPlaybackIsNotParked) {
    constexpr uint64_t kTiB = uint64_t{1} << 40;
    const struct {
        uint64_t size;
        int shift;
    } cases[] = {
        {0, 0}, {10 * 4096 + 5, 0}, {8 * kTiB - 4096, 0}, {8 * kTiB, 1}, {16 * kTiB + 4096, 2}, {UINT64_MAX, 21},
    };
    for (const auto& c : cases) {
        const uint64_t blocks = c.size / 4096;
        const int shift = PositionShift(c.size);
        const int max = PositionRangeMax(c.size);
        EXPECT_EQ(shift, c.shift) << c.size;
        EXPECT_GE(max, 0) << c.size;
        // Every block has a slider step, and the last step is the source's end.
        EXPECT_EQ(uint64_t(max), blocks >> shift) << c.size;
        if (blocks == 0) continue;
        // Playing from the start, and from the middle, the poll follows the position.
        for (const uint64_t block : {uint64_t{0}, blocks / 2}) {
            const PollStep step = EvaluatePoll(block * 4096, 0, 0, max, kStatePlay, shift);
            EXPECT_EQ(step.kind, PollStep::kTrack) << c.size << " at block " << block;
            EXPECT_EQ(uint64_t(step.block), block >> shift) << c.size;
            // The slider's step goes back to a position at or just before the block.
            EXPECT_LE(uint64_t(step.block) << shift, block);
            EXPECT_GT((uint64_t(step.block) + 1) << shift, block);
        }
    }
}

// The dialog's drop handler, reached as a drop reaches it.
class DropTarget : public MainDialog {
public:
    using MainDialog::MainDialog;
    using MainDialog::dropEvent;
};

// A name that is not UTF-8 ("caf\xe9.tvf" in Latin-1) opens by its bytes from the
// command line and from a drop: Qt's text of it would have U+FFFD in their place.
TEST(ViewerNames, NamesThatAreNotUtf8OpenByTheirBytes) {
    test::EnsureApp();
    test::TempDir dir;
    const std::string name = dir.File("caf\xe9.tvf");
    const auto r = test::RunCli({"synth", name, "--seconds", "1", "--channels", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto options = [&] {
        MainDialogOptions o;
        o.profilePath = dir.File("quillo-viewer.INI");
        o.information = [](const QString&, const QString&) {};
        return o;
    };
    {
        MainDialog dialog(options());
        dialog.OpenSourceFromCommandLine(QFile::decodeName(QByteArray::fromStdString(name)), name);
        dialog.OnInitDialog();
        EXPECT_TRUE(dialog.Player().IsSourceOpen());
        EXPECT_EQ(dialog.Source().path, name);
    }
    {
        DropTarget dialog(options());
        dialog.OnInitDialog();
        QMimeData mime;
        mime.setUrls({QUrl::fromEncoded("file://" + QByteArray::fromStdString(name).toPercentEncoding("/"))});
        QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        dialog.dropEvent(&drop);
        EXPECT_TRUE(dialog.Player().IsSourceOpen());
        EXPECT_EQ(dialog.Source().path, name);
    }
}

#ifdef QUILLO_VIEWER_PATH
// The viewer ignores SIGPIPE: what it writes into a pipe whose reader has gone
// (an export, a recording; here its help, which needs no display) fails as a
// write, and the program goes on to its end instead of being killed.
TEST(ViewerProcess, APipeWhoseReaderWentAwayDoesNotEndIt) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        // As a shell starts it, whatever this test program does with the signal.
        std::signal(SIGPIPE, SIG_DFL);
        ::execl(QUILLO_VIEWER_PATH, "quillo-viewer", "--help", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 127) << status;
}
#endif

}  // namespace
}  // namespace quillo
