/*
 * Drives the disk dialogs first on their own with hand-made drives, events and ring layouts, then
 * inside the main window against disk images synthesized in a temporary folder. The window tests
 * share one fixture: it routes message boxes, the disk choice and modal dialogs to members that
 * each test sets before it executes a command. Expected values come from arithmetic on the ring
 * (64 KiB chunks of sixteen 4096-byte blocks) or from running the command line on the same image.
 * Playback, indexing and export finish in the background, so their results are polled with WaitFor
 * before they are checked.
 */
#include "app/DiskDialogs.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>

#include <atomic>
#include <ctime>
#include <thread>

#include "app/Commands.h"
#include "app/ExportDialogs.h"
#include "app/MainDialog.h"
#include "common/testutil.h"
#include "controls/BitmapSlider.h"
#include "controls/IconListBox.h"
#include "controls/Resources.h"
#include "controls/Statics.h"
#include "stream/DiskImageBuilder.h"
#include "AppTestSupport.h"

namespace quillo {
namespace {

using test::EnsureApp;
using test::WaitFor;

// Formats in the machine's own time zone, as the dialogs do, so the expected texts hold wherever
// the tests run. The copy into a time_t is needed because localtime takes a pointer to that type,
// not to a 32-bit value.
QString Local(uint32_t t) {
    const time_t when = t;
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", std::localtime(&when));
    return QString::fromLatin1(text);
}

// A ring of 100 chunks of which chunks 0 to 40 are in use, covering 3600 seconds. In the blocks
// the interval dialog counts, that is a maximum of 100 * 16 = 1600 and an end position of 40 * 16
// = 640.
DiskInfo Ring100() {
    DiskInfo info;
    info.ringSize = 100;
    info.beginChunk = 0;
    info.endChunk = 40;
    info.beginTime = 1285750800;
    info.endTime = 1285754400;
    return info;
}

}  // namespace

// A default state has no disk open: opening one is allowed even then, while the other three
// commands follow diskSource alone. The flag is put back to false after each id so that the next
// one starts from the disabled case.
TEST(DiskCommandRules, OpenDiskAlwaysTheDiskDialogsWithTheDiskFlag) {
    CommandState s;
    EXPECT_TRUE(EvaluateCommand(cmd::kOpenDisk, s).enabled);
    for (int id : {cmd::kEventList, cmd::kTimeSearch, cmd::kInterval}) {
        EXPECT_FALSE(EvaluateCommand(id, s).enabled) << id;
        s.diskSource = true;
        EXPECT_TRUE(EvaluateCommand(id, s).enabled) << id;
        s.diskSource = false;
    }
}

// The sizes are shown in whole units of 1048576 bytes, rounded down: 500107862016 / 1048576 is
// 476940.02 and gives 476940, and 250059350016 gives 238475. An unreadable drive with EACCES also
// gets a hint about the disk group at the end of its line, which is why its line is compared by
// its start and the readable one in full.
TEST(DiskSelect, LinesChoiceAndImage) {
    EnsureApp();
    PhysicalDrive fixed;
    fixed.number = 0;
    fixed.device = "/dev/sda";
    fixed.sizeBytes = 500107862016;
    fixed.readable = true;
    PhysicalDrive removable;
    removable.number = 1;
    removable.device = "/dev/sdb";
    removable.removable = true;
    removable.sizeBytes = 250059350016;
    removable.readable = false;
    removable.error = EACCES;
    EXPECT_TRUE(DriveLine(removable).startsWith(QStringLiteral("DISK1  Removable      238475 MB  /dev/sdb")))
        << DriveLine(removable).toStdString();
    EXPECT_TRUE(DriveLine(removable).contains(QStringLiteral("группы disk")));
    EXPECT_EQ(DriveLine(fixed), QStringLiteral("DISK0  Fixed          476940 MB  /dev/sda"));

    {
        DiskSelectDialog dialog({fixed, removable});
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Выбор диска"));
        EXPECT_EQ(dialog.List()->count(), 2);
        dialog.accept();
        EXPECT_EQ(dialog.Result(), QStringLiteral("/dev/sda"));  // the first line unless another is chosen
    }
    {
        DiskSelectDialog dialog({fixed, removable});
        dialog.List()->setCurrentRow(1);
        dialog.accept();
        EXPECT_EQ(dialog.Result(), QStringLiteral("/dev/sdb"));
    }
    {
        // With no drives to list, OK still accepts the dialog, so a caller has to check for an
        // empty Result and cannot rely on the dialog code alone.
        DiskSelectDialog dialog({});
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(dialog.Result().isEmpty());
    }
    {
        QString answer;
        // The chooser captures answer by reference, so the same dialog first sees a cancelled
        // choice (an empty name) and then a real one. A chosen image closes the dialog by itself,
        // without a separate OK, and takes the place of the drive in Result.
        DiskSelectDialog dialog({fixed}, [&](QWidget*) { return answer; });
        EXPECT_EQ(dialog.ImageButton()->text(), QStringLiteral("Образ диска…"));
        dialog.ImageButton()->click();  // cancelled: the dialog stays
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        answer = QStringLiteral("/evidence/dvr.img");
        dialog.ImageButton()->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.Result(), answer);
    }
}

TEST(DiskSelect, ADriveThisUserCannotReadIsNotOffered) {
    EnsureApp();
    PhysicalDrive locked;
    locked.number = 0;
    locked.device = "/dev/sda";
    locked.readable = false;
    locked.error = EACCES;
    // The copy keeps error = EACCES and changes only the number, the device and the readable flag.
    // The preselection must therefore go by readable and not by the error code.
    PhysicalDrive open = locked;
    open.number = 1;
    open.device = "/dev/sdb";
    open.readable = true;
    struct Case {
        std::vector<PhysicalDrive> drives;
        int row;            // preselected line, -1 for none
        const char* result;  // of OK with nothing chosen
    } cases[] = {
        {{locked, open}, 1, "/dev/sdb"},
        {{locked}, -1, ""},
        {{open, locked}, 0, "/dev/sdb"},
    };
    // The preselected line is the first readable drive, wherever it stands: row 1 for locked then
    // open, row 0 for open then locked. When no drive can be read nothing is selected, and OK then
    // returns no device instead of falling back on the first line.
    for (const Case& c : cases) {
        DiskSelectDialog dialog(c.drives);
        EXPECT_EQ(dialog.List()->currentRow(), c.row);
        dialog.accept();
        EXPECT_EQ(dialog.Result().toStdString(), c.result);
    }
    // Chosen on purpose, the locked drive is taken (the scan then says why it cannot be read).
    DiskSelectDialog dialog({locked, open});
    dialog.List()->setCurrentRow(0);
    dialog.accept();
    EXPECT_EQ(dialog.Result(), QStringLiteral("/dev/sda"));
}

TEST(DiskCheck, WorkRunsOnItsOwnThreadAndTheDialogCannotBeClosedBeforeIt) {
    EnsureApp();
    std::atomic<bool> release{false};
    std::thread::id worker;
    // The work holds the thread until release is set, so the dialog is certain to be still busy
    // when the timer below tries to close it. release and worker are declared before the dialog
    // because the work refers to them for as long as it runs.
    DiskCheckDialog dialog([&] {
        worker = std::this_thread::get_id();
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Проверка диска"));
    bool stayedOpen = false;
    // Runs inside the event loop of exec. Visibility is sampled before release is set; the other
    // way round the work could end first and the check would prove nothing. If the dialog blocked
    // the window's thread while working, this timer would never fire and the test would hang.
    QTimer::singleShot(50, &dialog, [&] {
        dialog.reject();
        stayedOpen = dialog.isVisible();
        release = true;
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_TRUE(stayedOpen);
    EXPECT_NE(worker, std::this_thread::get_id());
}

TEST(EventList, LinesIconsAndTheChosenTime) {
    EnsureApp();
    const DiskInfo info = Ring100();
    const uint32_t t0 = info.beginTime + 100;
    // The fields are index, type, time and validity. The last entry is invalid and has no time:
    // its type 4 is not used for the text or the icon, it is shown as an error with icon type 6.
    std::vector<DiskEvent> events = {{0, 2, t0, true}, {1, 5, t0 + 60, true}, {2, 9, t0 + 120, true},
                                     {3, 4, 0, false}};
    EXPECT_EQ(EventLine(events[0]), QStringLiteral("НОМЕР:$000$   #СТАРТ ЗАПИСИ#\nВРЕМЯ: ") + Local(t0));
    EXPECT_TRUE(EventLine(events[1]).startsWith(QStringLiteral("НОМЕР:$001$   &ДВИЖЕНИЕ&\n")));
    EXPECT_TRUE(EventLine(events[3]).startsWith(QStringLiteral("НОМЕР:$003$   *ОШИБКА*\n")));
    EXPECT_EQ(EventIconResource(EventIconType(events[0])), 381);
    EXPECT_EQ(EventIconResource(EventIconType(events[1])), 383);
    EXPECT_EQ(EventIconResource(EventIconType(events[3])), 381);  // the icon of type 6
    EXPECT_EQ(EventIconResource(1), 384);
    EXPECT_EQ(EventIconResource(7), 382);

    EventListDialog dialog(events);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Список событий"));
    ASSERT_EQ(dialog.List()->count(), 4);
    EXPECT_EQ(dialog.List()->IconSize(), QSize(32, 32));
    EXPECT_EQ(dialog.List()->Record(3)->image, 6);
    dialog.accept();
    // Choosing is a matter of the selection, not of the button: the dialog above was accepted with
    // nothing selected and gives no time, while here even reject returns the time of row 1, t0 +
    // 60. A caller must look at ChosenTime and not at the dialog's result.
    EXPECT_FALSE(dialog.ChosenTime().has_value());
    // OK and Cancel both go to the selected entry.
    for (const bool ok : {true, false}) {
        EventListDialog chosen(events);
        chosen.List()->setCurrentRow(1);
        ok ? chosen.accept() : chosen.reject();
        ASSERT_TRUE(chosen.ChosenTime().has_value());
        EXPECT_EQ(*chosen.ChosenTime(), t0 + 60);
    }
}

// SearchTime stays 0 until the dialog is accepted, so 0 means that no search was asked for. The
// pickers start at the beginning of the recording and hold local time; 1234 seconds is 20 minutes
// 34 seconds, which shows that the seconds survive the way through date and time and back.
TEST(TimeSearch, ShowsTheRecordingAndReadsTheLocalTime) {
    EnsureApp();
    const DiskInfo info = Ring100();
    TimeSearchDialog dialog(info);
    EXPECT_EQ(dialog.BeginText()->text(), Local(info.beginTime));
    EXPECT_EQ(dialog.EndText()->text(), Local(info.endTime));
    EXPECT_EQ(dialog.SearchTime(), 0u);
    const QDateTime start = QDateTime::fromSecsSinceEpoch(info.beginTime);
    EXPECT_EQ(dialog.DatePicker()->date(), start.date());
    EXPECT_EQ(dialog.TimePicker()->time(), start.time());
    const QDateTime wanted = QDateTime::fromSecsSinceEpoch(info.beginTime + 1234);
    dialog.DatePicker()->setDate(wanted.date());
    dialog.TimePicker()->setTime(wanted.time());
    dialog.accept();
    EXPECT_EQ(dialog.SearchTime(), info.beginTime + 1234);
}

// Two spans make three lines, because the gap between them gets a line of its own. The cameras are
// a bit mask with bit 0 for channel 1: 0x3 is shown as CH 1 2, and 0x9 (bits 0 and 3) as CH 1 4.
TEST(TimeSearch, ListsTheRecordedSpansAndGapsAndStartsAtTheOneChosen) {
    EnsureApp();
    const DiskInfo info = Ring100();
    RecordedSpan morning, evening;
    morning.firstTime = info.beginTime;
    morning.lastTime = info.beginTime + 600;
    morning.cameras = 0x3;
    evening.firstTime = info.beginTime + 4200;
    evening.lastTime = info.endTime;
    evening.cameras = 0x9;
    TimeSearchDialog dialog(info, nullptr, {morning, evening});
    ASSERT_NE(dialog.SpanList(), nullptr);
    ASSERT_EQ(dialog.SpanList()->count(), 3);
    EXPECT_EQ(dialog.SpanList()->item(0)->text(), Local(morning.firstTime) + QStringLiteral(" - ") +
                                                      Local(morning.lastTime) + QStringLiteral("  (CH 1 2)"));
    // The gap is measured from the end of one span to the start of the next: 4200 - 600 = 3600
    // seconds.
    EXPECT_TRUE(dialog.SpanList()->item(1)->text().contains(QStringLiteral("3600")));
    EXPECT_TRUE(dialog.SpanList()->item(2)->text().endsWith(QStringLiteral("(CH 1 4)")));
    // Each line is seen whole, not cut at its cameras.
    dialog.show();
    // The list gets its real width only once the dialog is shown and its pending layout events are
    // handled; measured earlier, the viewport width below would mean nothing.
    QApplication::processEvents();
    for (int row = 0; row < dialog.SpanList()->count(); ++row) {
        QListWidgetItem* item = dialog.SpanList()->item(row);
        EXPECT_LE(dialog.SpanList()->fontMetrics().horizontalAdvance(item->text()),
                  dialog.SpanList()->viewport()->width())
            << item->text().toStdString();
    }
    // Row 2 is the second span, as row 1 is the gap. Selecting it moves the search to the start of
    // that span without the pickers being touched.
    dialog.SpanList()->setCurrentRow(2);
    dialog.accept();
    EXPECT_EQ(dialog.SearchTime(), evening.firstTime);
    // Without spans (none indexed yet) the dialog is as it was.
    EXPECT_EQ(TimeSearchDialog(info).SpanList(), nullptr);
}

// The messages only warn: after any of them the dialog is still accepted and Start and End return
// what was typed, so code that uses the values must cope with a reversed or out-of-range interval.
TEST(Interval, MessagesInOrderAndValuesAppliedRegardless) {
    EnsureApp();
    struct Case {
        uint32_t start, end;
        std::vector<QString> messages;
    } cases[] = {
        {500, 300, {QStringLiteral("Начальная позиция должна быть меньше конечной!")}},
        {2000, 2500,
         {QStringLiteral("Начальная позиция меньше минимума и меньше максимума"),
          QStringLiteral("Конечная позиция больше минимума и меньше максимума")}},
        {0, 1600, {}},
        {1600, 1600, {QStringLiteral("Начальная позиция должна быть меньше конечной!")}},
    };
    // The limits against the maximum of 1600 blocks: 0 to 1600 passes without a message, so the
    // end may equal the maximum, while 1600 to 1600 is told off because the start must be strictly
    // less. 2000 to 2500 is in the right order but beyond the ring, and brings one message for
    // each end, the start first.
    for (const Case& c : cases) {
        std::vector<QString> shown;
        IntervalDialog dialog(Ring100(), [&](const QString& text) { shown.push_back(text); });
        dialog.StartEdit()->setText(QString::number(c.start));
        dialog.EndEdit()->setText(QString::number(c.end));
        dialog.accept();
        EXPECT_EQ(shown, c.messages) << c.start << " " << c.end;
        EXPECT_EQ(dialog.Start(), c.start);
        EXPECT_EQ(dialog.End(), c.end);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    IntervalDialog dialog(Ring100(), nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Установка интервала"));
    EXPECT_EQ(dialog.Minimum()->text(), QStringLiteral("минимум(0)"));
    EXPECT_EQ(dialog.Maximum()->text(), QStringLiteral("максимум(1600)"));
    EXPECT_EQ(dialog.BeginPosition()->text(), QStringLiteral("0"));
    EXPECT_EQ(dialog.EndPosition()->text(), QStringLiteral("640"));
    EXPECT_EQ(dialog.StartEdit()->text(), QStringLiteral("0"));
    EXPECT_EQ(dialog.EndEdit()->text(), QStringLiteral("640"));
}

TEST(Interval, PositionsOfDisksOf16TiBAndMoreKeepTheirHighBits) {
    EnsureApp();
    DiskInfo info = Ring100();
    // The end position is (2^28 + 2) * 16 = 2^32 + 32 = 4294967328. Kept in 32 bits, the maximum
    // would read 80, the end position 32, and the typed start 4294967300 would become 4.
    info.ringSize = (1u << 28) + 5;  // 16 TiB and 320 KiB of chunks: 2^32 + 80 blocks
    info.wrapped = false;
    info.beginChunk = 0;
    info.endChunk = (1u << 28) + 2;
    IntervalDialog dialog(info, nullptr);
    EXPECT_EQ(dialog.Maximum()->text(), QStringLiteral("максимум(4294967376)"));
    EXPECT_EQ(dialog.EndPosition()->text(), QStringLiteral("4294967328"));
    dialog.StartEdit()->setText(QStringLiteral("4294967300"));
    dialog.EndEdit()->setText(QStringLiteral("4294967370"));
    dialog.accept();
    EXPECT_EQ(dialog.Start(), 4294967300u);
    EXPECT_EQ(dialog.End(), 4294967370u);
    EXPECT_TRUE(IntervalDialog::Messages(dialog.Start(), dialog.End(), 4294967376u).empty());
    // Both positions lie past the maximum of 4294967376, by 4 and by 14 blocks, so each gets its
    // message.
    EXPECT_EQ(IntervalDialog::Messages(4294967380u, 4294967390u, 4294967376u).size(), 2u);
}

// ---------------------------------------------------------------------------------------------
// The disk in the main window

class DiskWindowTest : public ::testing::Test {
protected:
    // The image is made anew for each test by the command line. A fatal assertion here keeps the
    // test body from running, so the tests can take the image for granted.
    void SetUp() override {
        EnsureApp();
        image = dir.File("wrapped.img");
        const auto r = test::RunCli({"synth", image, "--disk-image", "--wrap", "--seconds", "12"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }

    // Builds a window whose questions are all answered by the fixture. The hooks capture this and
    // read the members when they are called, so a test can change chosen or answer between two
    // commands of the same window. The window must not outlive the fixture; held in a local of the
    // test body, it is gone before it.
    std::unique_ptr<MainDialog> Make() {
        MainDialogOptions options;
        options.profilePath = dir.File("profile.ini");
        options.information = [this](const QString& caption, const QString& text) {
            messages.push_back(caption + QLatin1Char('|') + text);
        };
        options.chooseDisk = [this](QWidget*, QString* device) {
            *device = QString::fromStdString(chosen);
            return true;
        };
        // The disk check really runs, as its work is done on another thread while its event loop
        // turns. Any other dialog is handed to answer, which fills it in and accepts or rejects it
        // without a loop, so no test waits for a user. With no answer set the dialog counts as
        // rejected, the initial result of a QDialog.
        options.runDialog = [this](QDialog& dialog) {
            if (auto* check = qobject_cast<DiskCheckDialog*>(&dialog)) return check->exec();
            if (answer) answer(dialog);
            return dialog.result();
        };
        auto dialog = std::make_unique<MainDialog>(std::move(options));
        dialog->OnInitDialog();
        dialog->show();
        QApplication::processEvents();
        return dialog;
    }

    test::TempDir dir;
    std::string image;
    std::string chosen;
    // Each entry is the caption and the text joined by a bar, so one comparison covers both; a box
    // without a caption starts with the bar.
    std::vector<QString> messages;
    // Stays in force until it is replaced, and refers to locals of the test that set it. It casts
    // the dialog by reference, so a command that opens another kind of dialog fails with bad_cast
    // instead of passing unnoticed.
    std::function<void(QDialog&)> answer;
};

TEST_F(DiskWindowTest, OpenPlayListJumpSearchAndNarrow) {
    auto window = Make();
    FilePlayer& player = window->Player();
    window->UpdateCommands();
    EXPECT_FALSE(window->Action(cmd::kEventList)->isEnabled());

    chosen = image;
    ASSERT_TRUE(window->Execute(cmd::kOpenDisk));
    // The streamed part is evaluated only when the check fails, which is just when messages has a
    // first entry to show.
    EXPECT_TRUE(messages.empty()) << messages.front().toStdString();
    const DiskInfo info = window->Disks().Disk();
    ASSERT_TRUE(info.wrapped);
    EXPECT_TRUE(window->Source().diskSource);
    EXPECT_EQ(window->Source().path, image);
    EXPECT_EQ(window->PositionSlider()->GetRangeMax(), static_cast<int>(info.ringSize * 16));
    EXPECT_EQ(window->Caption()->Text(), QStringLiteral("wrapped.img"));
    EXPECT_EQ(player.GetSize(), uint64_t{info.ringSize} * 65536);
    ASSERT_TRUE(WaitFor([&] { return player.GetState() == kStatePlay; }));
    // With the whole ring indexed the jumps below go through the player's picture index,
    // which must count positions as the player does.
    ASSERT_TRUE(WaitFor([&] { return player.Index().ReachedEnd(); }, 20000));
    // In the player's order the recording's times only rise, round the ring's end too.
    const KeyIndex& index = player.Index();
    ASSERT_GT(index.Count(), 100u);
    EXPECT_LE(index.At(0).time, info.beginTime + 1);
    // Entries without a time are skipped, so last names the latest entry that has one, and
    // neighbours are compared across the gaps. A ring read in disk order instead of the player's
    // would show here as a step back in time.
    for (size_t i = 1, last = 0; i < index.Count(); ++i) {
        if (index.At(i).time == 0) continue;
        ASSERT_LE(index.At(last).time, index.At(i).time) << i;
        last = i;
    }
    for (int id : {cmd::kEventList, cmd::kTimeSearch, cmd::kInterval}) {
        EXPECT_TRUE(window->Action(id)->isEnabled()) << id;
    }
    // The synthesized disk recorded without a pause: one span, from the ring's oldest
    // picture to its newest, every camera.
    const std::vector<RecordedSpan> spans = window->Disks().DiskSpans();
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_LE(spans[0].firstTime, info.beginTime + 1);
    EXPECT_GE(spans[0].lastTime, info.endTime);
    EXPECT_EQ(spans[0].cameras, 0xFu);

    // The event list: choosing an entry goes to its chunk and pauses there.
    std::vector<DiskEvent> events;
    ASSERT_TRUE(ReadEventLog(image, info, events));
    int pick = -1;
    // One in the middle, so that playing on from it does not reach the end during the test.
    for (const DiskEvent& e : events) {
        // The index serves below both as the row of the list and as the subscript into events, so
        // it relies on the log being in index order with no entry left out.
        if (pick < 0 && e.valid && e.time > info.beginTime + 2) pick = e.index;
    }
    ASSERT_GE(pick, 0);
    answer = [&](QDialog& d) {
        auto& list = dynamic_cast<EventListDialog&>(d);
        EXPECT_EQ(list.List()->count(), static_cast<int>(events.size()));
        list.List()->setCurrentRow(pick);
        list.accept();
    };
    ASSERT_TRUE(window->Execute(cmd::kEventList));
    // GoToTime gives the chunk on the disk and ChunkViewOffset turns it into the player's
    // position, which counts from the oldest chunk. The picture found may start anywhere in the
    // chunk, hence the range of 65536 bytes; divided by 4096 the offset is the slider's block.
    const uint64_t eventAt = ChunkViewOffset(info, GoToTime(image, info, events[pick].time).chunk);
    // The player stores its state a moment before its position: wait for both.
    EXPECT_TRUE(WaitFor([&] {
        return player.GetState() == kStatePause && player.GetPosition() >= eventAt &&
               player.GetPosition() < eventAt + 65536;
    })) << player.GetPosition() << " " << eventAt;
    // Paused, the poll leaves the slider alone: the jump has put it there.
    EXPECT_EQ(window->PositionSlider()->GetPos(), static_cast<int>(eventAt / 4096));

    // The time search, at a time in the part written after the ring went round.
    const uint32_t wanted = info.endTime - 1;
    answer = [&](QDialog& d) {
        auto& search = dynamic_cast<TimeSearchDialog&>(d);
        const QDateTime when = QDateTime::fromSecsSinceEpoch(wanted);
        search.DatePicker()->setDate(when.date());
        search.TimePicker()->setTime(when.time());
        search.accept();
    };
    // The event jump left the player paused. Playing again first makes the pause awaited below the
    // work of the search and not a leftover.
    player.PlayForward(1.0);
    ASSERT_TRUE(WaitFor([&] { return player.GetState() == kStatePlay; }));
    ASSERT_TRUE(window->Execute(cmd::kTimeSearch));
    const uint64_t searchAt = ChunkViewOffset(info, GoToTime(image, info, wanted).chunk);
    EXPECT_TRUE(WaitFor([&] {
        return player.GetState() == kStatePause && player.GetPosition() >= searchAt &&
               player.GetPosition() < searchAt + 65536;
    })) << player.GetPosition() << " " << searchAt;
    SystemTime shown;
    ASSERT_TRUE(player.GetFrameTime(shown));
    // The difference is taken in signed 64 bits, as a picture one second early would wrap round in
    // unsigned arithmetic. Two seconds are allowed because the jump lands on a chunk and not on an
    // exact second.
    EXPECT_LE(std::abs(static_cast<int64_t>(SystemTimeToBlockTime(shown)) - int64_t{wanted}), 2);

    // The interval narrows the slider and goes to its start.
    answer = [&](QDialog& d) {
        auto& interval = dynamic_cast<IntervalDialog&>(d);
        interval.StartEdit()->setText(QStringLiteral("32"));
        interval.EndEdit()->setText(QStringLiteral("200"));
        interval.accept();
    };
    ASSERT_TRUE(window->Execute(cmd::kInterval));
    EXPECT_TRUE(messages.empty()) << messages.front().toStdString();
    EXPECT_EQ(window->Source().baseBlock, 32);
    EXPECT_EQ(window->Source().intervalEndBlock, 200);
    // The slider now counts from the interval's start: 200 - 32 = 168. The player's own positions
    // stay absolute, so the start is still at byte 32 * 4096 = 131072, and the picture must be
    // found within the eight blocks from there.
    EXPECT_EQ(window->PositionSlider()->GetRangeMax(), 168);
    ASSERT_TRUE(WaitFor([&] { return player.GetState() == kStatePause && player.GetPosition() < 40 * 4096; }));
    EXPECT_GE(player.GetPosition(), 32 * 4096u);

    window->Execute(cmd::kClose);
}

TEST_F(DiskWindowTest, ADiskThatCannotBeScannedStaysClosedWithTheReason) {
    auto window = Make();
    chosen = dir.File("no-such.img");
    // Execute says whether the command was carried out, not whether the disk opened: it returns
    // true here too, and the failure shows only in the message and in the closed source.
    ASSERT_TRUE(window->Execute(cmd::kOpenDisk));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], QStringLiteral("Open Error|") + QString::fromStdString(chosen) +
                               QStringLiteral(": cannot be opened for reading"));
    EXPECT_FALSE(window->Player().IsSourceOpen());
    EXPECT_FALSE(window->Source().diskSource);

    // A damaged index record still opens, after the warning.
    messages.clear();
    DiskImageWriter w;
    chosen = dir.File("mismatch.img");
    ASSERT_TRUE(w.Create(chosen, SmallestDiskSectors(4)));
    IndexRecord r;
    r.ringSize = 4;
    r.writeChunk = 2;
    r.sequence = 1;
    ASSERT_TRUE(w.WriteIndexSlot(0, r));
    const uint8_t id[4] = {9, 9, 9, 9};
    ASSERT_TRUE(w.WriteIdentifier(id));
    ASSERT_TRUE(w.Finish());
    ASSERT_TRUE(window->Execute(cmd::kOpenDisk));
    EXPECT_EQ(messages, std::vector<QString>{QStringLiteral("|HDD неисправен!~")});
    EXPECT_TRUE(window->Source().diskSource);
    // Two chunks of sixteen blocks, matching writeChunk = 2. The range covers only the written
    // part of a ring that has not gone round; all four chunks would give 64.
    EXPECT_EQ(window->PositionSlider()->GetRangeMax(), 32);
    window->Execute(cmd::kClose);
}

TEST_F(DiskWindowTest, AFileAfterADiskAndAFailedDiskLeaveNothingOfTheDiskBehind) {
    auto window = Make();
    chosen = image;
    ASSERT_TRUE(window->Execute(cmd::kOpenDisk));
    answer = [&](QDialog& d) {
        auto& interval = dynamic_cast<IntervalDialog&>(d);
        interval.StartEdit()->setText(QStringLiteral("672"));
        interval.EndEdit()->setText(QStringLiteral("900"));
        interval.accept();
    };
    ASSERT_TRUE(window->Execute(cmd::kInterval));
    ASSERT_EQ(window->Source().baseBlock, 672);

    // A file opened after the disk: its slider counts its own blocks from the first.
    const std::string tvf = dir.File("after.tvf");
    ASSERT_EQ(test::RunCli({"synth", tvf, "--seconds", "3"}).exitCode, 0);
    window->OpenFile(QString::fromStdString(tvf));
    EXPECT_EQ(window->Source().baseBlock, 0);
    EXPECT_EQ(window->Source().intervalEndBlock, 0);
    FilePlayer& player = window->Player();
    ASSERT_TRUE(WaitFor([&] { return player.GetState() == kStatePlay && player.GetPosition() >= 10 * 4096; }));
    window->OnStatusTimer();
    // Read after the poll, while the file plays on, so the slider may be behind this block but not
    // ahead of it. Had the disk's base of 672 stayed in force, the slider could not stand near the
    // file's tenth block.
    const int64_t block = int64_t(player.GetPosition() / 4096);
    EXPECT_GE(window->PositionSlider()->GetPos(), 8);
    EXPECT_LE(window->PositionSlider()->GetPos(), block);

    // The disk again, then one that fails: the disk commands go, and the time search has no
    // earlier disk's times to show.
    ASSERT_TRUE(window->Execute(cmd::kOpenDisk));
    ASSERT_TRUE(window->Source().diskSource);
    chosen = dir.File("no-such.img");
    ASSERT_TRUE(window->Execute(cmd::kOpenDisk));
    window->UpdateCommands();
    for (int id : {cmd::kEventList, cmd::kTimeSearch, cmd::kInterval}) {
        EXPECT_FALSE(window->Action(id)->isEnabled()) << id;
        // Execute has to refuse a disabled command by itself, since it can be called without the
        // menu. The disk's times are then zero, so nothing of the earlier disk can reach a later
        // dialog.
        EXPECT_FALSE(window->Execute(id)) << id;
    }
    EXPECT_EQ(window->Disks().Disk().beginTime, 0u);
    EXPECT_EQ(window->Disks().Disk().endTime, 0u);
    window->Execute(cmd::kClose);
}

TEST_F(DiskWindowTest, ADiskWithAnEmptyIndexPlaysWithTheWarning) {
    // The recording is on the disk, the index table zeroed (never written).
    std::vector<uint8_t> recording;
    {
        const std::string tvf = dir.File("rec.tvf");
        ASSERT_EQ(test::RunCli({"synth", tvf, "--seconds", "3"}).exitCode, 0);
        const auto bytes = test::ReadFileBytes(tvf);
        recording.assign(bytes.begin(), bytes.end());
    }
    DiskImageOptions options;
    // With no index records the layout has to be found without the table. The warning is looked
    // for among all the messages, as others may come with it.
    options.indexRecords = 0;
    std::string error;
    chosen = dir.File("noindex.img");
    ASSERT_TRUE(BuildDiskImage(chosen, recording, options, nullptr, &error)) << error;

    auto window = Make();
    ASSERT_TRUE(window->Execute(cmd::kOpenDisk));
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const QString& m) {
        return m.contains(QStringLiteral("The index table was not used"));
    }));
    EXPECT_TRUE(window->Source().diskSource);
    EXPECT_GT(window->PositionSlider()->GetRangeMax(), 0);
    FilePlayer& player = window->Player();
    ASSERT_TRUE(WaitFor([&] { return player.GetState() == kStatePlay && player.GetPosition() > 0; }));
    SystemTime shown;
    EXPECT_TRUE(WaitFor([&] { return player.GetFrameTime(shown); }));
    window->Execute(cmd::kClose);
}

TEST_F(DiskWindowTest, TvfExportOfAWrappedDiskCopiesTheMarkedSpanOfThePlayersOrder) {
    auto window = Make();
    chosen = image;
    ASSERT_TRUE(window->Execute(cmd::kOpenDisk));
    const DiskInfo info = window->Disks().Disk();
    ASSERT_TRUE(info.wrapped);
    window->Player().Pause();
    ASSERT_TRUE(WaitFor([&] { return window->Player().GetState() == kStatePause; }));
    // Marks across the ring's end, as the player's positions count.
    const uint64_t wrapAt = uint64_t{info.ringSize - info.beginChunk} * 65536;
    // wrapAt is the player's position where the view passes from the last chunk of the ring to
    // chunk 0: with 100 chunks and the oldest at 60 it would be 40 * 65536. The marks lie three
    // chunks before it and two after, each 100 bytes into a block to show how the ends are
    // rounded.
    window->Source().markIn = wrapAt - 3 * 65536 + 100;
    window->Source().markOut = wrapAt + 2 * 65536 + 100;
    ASSERT_TRUE(window->Execute(cmd::kTvfExport));
    auto* tvf = window->findChild<TvfExportDialog*>();
    ASSERT_NE(tvf, nullptr);
    tvf->OutputEdit()->setText(QString::fromStdString(dir.File("viewer")));
    tvf->OnOk();
    ASSERT_TRUE(WaitFor([&] { return !tvf->IsExporting(); }, 20000));

    const auto cli = test::RunCli({"export-tvf", image, "--disk", "--from", std::to_string(window->Source().markIn),
                                   "--to", std::to_string(window->Source().markOut), dir.File("cli")});
    ASSERT_EQ(cli.exitCode, 0) << cli.err;
    const auto copied = test::ReadFileBytes(dir.File("viewer.TVF"));
    // Both marks take in their whole block: from the start of the block at markIn to the end of
    // the one at markOut is five chunks and one more block, 331776 bytes.
    ASSERT_EQ(copied.size(), 5u * 65536 + 4096);
    EXPECT_TRUE(copied == test::ReadFileBytes(dir.File("cli.TVF")));
    // Its first block is the one the player shows at the mark: block times in stream order.
    std::vector<uint8_t> block(4096);
    FrameSource source;
    ASSERT_TRUE(source.Open(image, true));
    // Gives the source the same ring as the player, so that the position sought below is counted
    // from the oldest chunk. Without it the mark would be taken as an offset in the image and lead
    // to another picture.
    source.SetRing(PlaybackRing(info).firstByte, PlaybackRing(info).ringBytes);
    source.Seek(window->Source().markIn - 100 + 8);
    ASSERT_NE(source.ReadNext(nullptr), 0u);
    SystemTime atMark;
    ASSERT_TRUE(source.GetTime(atMark));
    // A block starts with its time, high byte first: 4C A3 00 10 is 0x4CA30010, or 1285750800. The
    // casts keep the shift by 24 out of a signed int.
    const uint32_t firstTime = (uint32_t{copied[0]} << 24) | (uint32_t{copied[1]} << 16) |
                               (uint32_t{copied[2]} << 8) | copied[3];
    EXPECT_EQ(firstTime, SystemTimeToBlockTime(atMark));
    tvf->hide();
    window->Execute(cmd::kClose);
}

TEST_F(DiskWindowTest, AviExportOfAnOpenDiskTakesTheMarkedSpanByItsRecordingTimes) {
    auto window = Make();
    chosen = image;
    ASSERT_TRUE(window->Execute(cmd::kOpenDisk));
    const DiskInfo info = window->Disks().Disk();
    ASSERT_TRUE(info.wrapped);
    window->Player().Pause();
    // Marks across the ring's end, in the player's positions.
    const uint64_t wrapAt = uint64_t{info.ringSize - info.beginChunk} * 65536;
    window->Source().markIn = wrapAt - 2 * 65536;
    window->Source().markOut = wrapAt + 2 * 65536;
    const AviExportDialog::DiskInput disk = window->Exports().AviDiskInput();
    EXPECT_EQ(disk.path, image);
    EXPECT_EQ(disk.ringFirst, PlaybackRing(info).firstByte);
    EXPECT_EQ(disk.ringBytes, PlaybackRing(info).ringBytes);
    ASSERT_TRUE(disk.span);
    // Asks the command line for the one picture at a position and cuts its time out of the output:
    // 8 is the length of the searched key with its quotes and colon, 19 that of a date and time to
    // the second. If there is no such key the text is empty and the comparison fails.
    auto timeAt = [&](uint64_t position) {
        const auto r = test::RunCli({"frames", "--disk", image, "--from", std::to_string(position), "--max", "1"});
        const size_t at = r.out.find("\"time\":\"");
        return at == std::string::npos ? std::string() : r.out.substr(at + 8, 19);
    };
    EXPECT_EQ(BlockTimeText(disk.from), timeAt(window->Source().markIn));
    EXPECT_EQ(BlockTimeText(disk.to), timeAt(window->Source().markOut));
    // The end mark lies in chunks that come earlier on the disk than those of the start mark, yet
    // its time must be later, or the export by times would have an empty span.
    EXPECT_LT(disk.from, disk.to);

    // The dialog exports that span of the disk as the command line does.
    std::vector<QString> told;
    ExportDialogHooks hooks;
    hooks.message = [&](QWidget*, const QString& text) { told.push_back(text); };
    hooks.ask = [](QWidget*, const QString&) { return true; };
    AviExportDialog dialog(nullptr, hooks);
    dialog.SetDiskInput(disk);
    EXPECT_EQ(dialog.InputEdit()->text(), QString::fromStdString(image));
    dialog.OutputEdit()->setText(QString::fromStdString(dir.File("viewer.avi")));
    // The boxes count from 0 and the command line from 1: boxes 0 and 1 stay checked, which
    // matches the channels 1,2 given below.
    for (int ch = 2; ch < 16; ++ch) dialog.ChannelBox(ch)->setChecked(false);
    dialog.SetChooser([](QWidget*, CompressOptions& o) {
        o.handler = "mjpeg";
        return true;
    });
    dialog.OnChoose();
    dialog.OnOk();
    ASSERT_TRUE(WaitFor([&] { return !told.empty(); }, 60000));
    const auto cli = test::RunCli({"export-avi", image, dir.File("cli.avi"), "--disk", "--channels", "1,2", "--codec",
                                   "mjpeg", "--start", BlockTimeText(disk.from), "--end", BlockTimeText(disk.to)});
    ASSERT_EQ(cli.exitCode, 0) << cli.err;
    for (const char* srt : {"-CH1.avi.srt", "-CH2.avi.srt"}) {
        const auto fromViewer = test::ReadFileBytes(dir.File(std::string("viewer") + srt));
        // Checked first, as two empty files would also compare equal.
        EXPECT_FALSE(fromViewer.empty()) << srt;
        EXPECT_TRUE(fromViewer == test::ReadFileBytes(dir.File(std::string("cli") + srt))) << srt;
    }
    window->Execute(cmd::kClose);
}

}  // namespace quillo
