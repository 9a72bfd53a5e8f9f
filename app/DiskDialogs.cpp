/*
 * Builds the dialogs that pick a drive or image, wait for a scan, jump to an event or a time, and
 * set an interval. They decide nothing about playback: the selection, event, time and interval
 * dialogs copy the state of their widgets into result members on closing, and the caller reads
 * those through the accessors once exec has returned. The copying sits in the accept overrides
 * (for events in reject too), ahead of the QDialog call that ends the loop. Times travel as
 * seconds since 1970 and are shown in local time. The check dialog alone has a second thread,
 * which runs the caller's work and queues the closing back to the dialog.
 */
#include "app/DiskDialogs.h"

#include <QCloseEvent>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "app/Language.h"
#include "controls/IconListBox.h"
#include "controls/Resources.h"
#include "res/strings_disk.h"
#include "stream/StreamBlock.h"

namespace quillo {

namespace {

// accept and reject are virtual, so the buttons reach the overrides of the dialog at hand and its
// result is stored before it closes. The dialog is the parent of the box and deletes it.
QDialogButtonBox* OkCancel(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// Widening the unsigned value to 64 bits keeps times from 2^31 seconds on (the year 2038)
// positive. The result is in local time.
QDateTime LocalDateTime(uint32_t t) { return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(t)); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Disk selection

const char* MediaLabel(const PhysicalDrive& drive) {
    // Tested first, so a loop device gets this label whatever its removable flag says.
    if (drive.loop) return "Unknown";
    return drive.removable ? "Removable" : "Fixed";
}

QString DriveLine(const PhysicalDrive& drive) {
    // The shift by 20 counts in units of 1048576 bytes and drops the remainder: a fixed drive of
    // 1000204886016 bytes shows 953869 MB. The padded columns line up only in a fixed-width font,
    // which the selection list sets.
    QString line = QString::asprintf("DISK%d  %-10s %10lld MB", drive.number, MediaLabel(drive),
                                     static_cast<long long>(drive.sizeBytes >> 20));
    line += QStringLiteral("  ") + QString::fromStdString(drive.device);
    // The error field is read as an errno value. Other than EACCES it shows the system's own text,
    // which arrives in the locale's encoding and is converted from that.
    if (!drive.readable) {
        line += QStringLiteral("  (");
        // Only a plain permission refusal is a matter of group membership; EPERM comes from
        // a device policy (a container, a security module) that the disk group does not lift.
        line += drive.error == EACCES ? Tr(strings::kDiskNoAccess) : QString::fromLocal8Bit(std::strerror(drive.error));
        line += QLatin1Char(')');
    }
    return line;
}

DiskSelectDialog::DiskSelectDialog(std::vector<PhysicalDrive> drives, ChooseImage chooseImage, QWidget* parent)
    : QDialog(parent), drives_(std::move(drives)), chooseImage_(std::move(chooseImage)) {
    setWindowTitle(Tr(strings::kDiskSelectTitle));
    setObjectName(QStringLiteral("dialog%1").arg(diskres::kSelectDialog));
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("control%1").arg(diskres::kDriveList));
    list_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // A row number is used as an index into drives_, so the lines must stay in the order they were
    // added.
    list_->setSortingEnabled(false);
    for (const PhysicalDrive& d : drives_) list_->addItem(DriveLine(d));
    // The first drive this user can read is offered; one that cannot be read is listed
    // (with the reason) but only taken when chosen.
    chosen_ = -1;
    // The loop ends at the first readable drive. With none, chosen_ stays -1 and no line is
    // preselected.
    for (size_t i = 0; i < drives_.size() && chosen_ < 0; ++i) {
        if (drives_[i].readable) chosen_ = static_cast<int>(i);
    }
    if (chosen_ >= 0) list_->setCurrentRow(chosen_);
    // The width of 40 digits is the least the list gets, so that an empty list or one of short
    // lines does not shrink to a sliver.
    int widest = list_->fontMetrics().horizontalAdvance(QString(40, QLatin1Char('0')));
    for (int i = 0; i < list_->count(); ++i) {
        widest = std::max(widest, list_->fontMetrics().horizontalAdvance(list_->item(i)->text()));
    }
    list_->setMinimumWidth(widest + 2 * list_->frameWidth() + 24);
    // Qt reports row -1 when no line is current; the check ignores that, and the earlier choice
    // stands.
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row < static_cast<int>(drives_.size())) chosen_ = row;
    });
    // Goes through this class's accept, so a double click stores the device just as OK does.
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { accept(); });

    imageButton_ = new QPushButton(Tr(strings::kDiskImageButton), this);
    connect(imageButton_, &QPushButton::clicked, this, &DiskSelectDialog::OnImage);
    auto* buttons = OkCancel(this);
    // The action role neither accepts nor rejects the dialog; OnImage alone decides whether it
    // closes.
    buttons->addButton(imageButton_, QDialogButtonBox::ActionRole);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addWidget(buttons);
}

// With no drive chosen the dialog still closes as accepted, with an empty result, so the caller
// has to test the result as well as the return code.
void DiskSelectDialog::accept() {
    result_ = chosen_ < 0 ? QString() : QString::fromStdString(drives_[chosen_].device);
    QDialog::accept();
}

void DiskSelectDialog::OnImage() {
    QString path;
    if (chooseImage_) {
        path = chooseImage_(this);
    } else {
        path = QFileDialog::getOpenFileName(this, Tr(strings::kDiskImageButton), QString(),
                                            Tr(strings::kDiskImageFilter));
    }
    // An empty path means the picker was cancelled: the dialog stays open with its drive choice
    // unchanged.
    if (path.isEmpty()) return;
    result_ = path;
    // Calls the base class directly, because this class's accept would replace the image path with
    // the chosen drive's device.
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------------
// Disk check

DiskCheckDialog::DiskCheckDialog(std::function<void()> work, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), work_(std::move(work)) {
    setWindowTitle(Tr(strings::kDiskCheckTitle));
    setObjectName(QStringLiteral("dialog%1").arg(diskres::kCheckDialog));
    setWindowIcon(AppIcon());
    auto* text = new QLabel(Tr(strings::kDiskCheckText), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->setContentsMargins(40, 24, 40, 24);
}

// Destroying a std::thread that is still joinable ends the program. exec joins before it returns,
// so this join counts only when exec is left early, by an exception.
DiskCheckDialog::~DiskCheckDialog() {
    if (thread_.joinable()) thread_.join();
}

// The thread starts before the event loop does. Work that returns at once still closes the dialog,
// since the queued accept waits in the event queue until the loop picks it up.
int DiskCheckDialog::exec() {
    done_ = false;
    thread_ = std::thread([this] {
        if (work_) work_();
        done_ = true;
        // Closing is the dialog's own business, on its own thread.
        QMetaObject::invokeMethod(this, [this] { QDialog::accept(); }, Qt::QueuedConnection);
    });
    const int result = QDialog::exec();
    // Waits for the thread to be gone before the caller goes on: what the work wrote is then
    // visible to the caller, and nothing uses the dialog from the other thread any more.
    thread_.join();
    return result;
}

// done_ is set by the worker and read here on the dialog's thread, hence atomic. Between the end
// of the work and the queued accept a reject goes through.
void DiskCheckDialog::reject() {
    // Escape and the window's close do nothing: the scan runs to its end.
    if (done_) QDialog::reject();
}

// ---------------------------------------------------------------------------------------------
// Event list

int EventIconResource(int iconType) {
    // Several types share an icon: 0, 2 and 6 the start icon, 1 and 3 the stop icon, 4 and 5 the
    // alarm icon. A type outside 0 to 7, such as 9, gets the error icon instead of reading past
    // the table.
    static constexpr int kIcons[8] = {res::kEventStart, res::kEventStop,  res::kEventStart, res::kEventStop,
                                      res::kEventAlarm, res::kEventAlarm, res::kEventStart, res::kEventError};
    return iconType >= 0 && iconType < 8 ? kIcons[iconType] : res::kEventError;
}

QString EventLine(const DiskEvent& event) {
    QString text = TrFormat(strings::kEventNumber, event.index);
    text += QString::fromStdString(EventLabel(event));
    const time_t when = static_cast<time_t>(event.time);
    struct tm local {};
    // The reentrant form fills the caller's struct and not a buffer shared between threads.
    localtime_r(&when, &local);
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 print as year 2024, month 1.
    text += TrFormat(strings::kEventTime, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                              local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

EventListDialog::EventListDialog(const std::vector<DiskEvent>& events, QWidget* parent) : QDialog(parent) {
    setWindowTitle(Tr(strings::kEventListTitle));
    setObjectName(QStringLiteral("dialog%1").arg(diskres::kEventDialog));
    list_ = new IconListBox(this);
    list_->setObjectName(QStringLiteral("control%1").arg(diskres::kEventList));
    std::vector<QPixmap> icons;
    // Icons go in by type, so that image n belongs to type n, the number handed to AddItem below.
    for (int type = 0; type < 8; ++type) {
        icons.push_back(QPixmap::fromImage(LoadBitmap(EventIconResource(type))).scaled(32, 32));
    }
    list_->SetImageList(icons);
    // times_ gets one entry per list line in the same order; Record relies on that to turn a row
    // into a time.
    for (const DiskEvent& e : events) {
        list_->AddItem(EventLine(e), EventIconType(e));
        times_.push_back(e.time);
    }
    connect(list_, &IconListBox::ItemChosen, this, [this] { accept(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addWidget(OkCancel(this));
    resize(360, 420);
}

// A Qt list can have a current row that is not selected, so both are tested. An empty list gives
// row -1 and thus no chosen time.
void EventListDialog::Record() {
    const int row = list_->currentRow();
    const bool selected = row >= 0 && row < static_cast<int>(times_.size()) && list_->item(row)->isSelected();
    chosen_ = selected ? std::optional<uint32_t>(times_[row]) : std::nullopt;
}

void EventListDialog::accept() {
    Record();
    QDialog::accept();
}

void EventListDialog::reject() {
    // Cancel goes to the selected event too.
    Record();
    QDialog::reject();
}

// ---------------------------------------------------------------------------------------------
// Time search

QString TimeSearchDialog::SpanLine(const RecordedSpan& span) {
    QString line = QString::fromStdString(FormatLocalTime(span.firstTime)) + QStringLiteral(" - ") +
                   QString::fromStdString(FormatLocalTime(span.lastTime)) + QStringLiteral("  (CH");
    // Bit 0 stands for channel 1: a mask of 0x5 lists CH 1 3. The unsigned 1u keeps the shift to
    // bit 31 well defined.
    for (int ch = 0; ch < 32; ++ch) {
        if (span.cameras & (1u << ch)) line += QStringLiteral(" %1").arg(ch + 1);
    }
    return line + QLatin1Char(')');
}

TimeSearchDialog::TimeSearchDialog(const DiskInfo& info, QWidget* parent, const std::vector<RecordedSpan>& spans)
    : QDialog(parent) {
    setWindowTitle(Tr(strings::kTimeSearchTitle));
    setObjectName(QStringLiteral("dialog%1").arg(diskres::kTimeDialog));
    auto* group = new QGroupBox(Tr(strings::kTimeSearchGroup), this);
    begin_ = new QLabel(QString::fromStdString(FormatLocalTime(info.beginTime)), group);
    begin_->setObjectName(QStringLiteral("control1740"));
    end_ = new QLabel(QString::fromStdString(FormatLocalTime(info.endTime)), group);
    end_->setObjectName(QStringLiteral("control1741"));
    // The pickers open at the start of the recording, in local time, as accept reads them back as
    // local time.
    const QDateTime start = LocalDateTime(info.beginTime);
    date_ = new QDateEdit(start.date(), group);
    date_->setObjectName(QStringLiteral("control1737"));
    date_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    date_->setCalendarPopup(true);
    time_ = new QTimeEdit(start.time(), group);
    time_->setObjectName(QStringLiteral("control1738"));
    time_->setDisplayFormat(QStringLiteral("HH:mm:ss"));

    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(Tr(strings::kTimeSearchBegin), group), 0, 0);
    grid->addWidget(begin_, 0, 1);
    grid->addWidget(new QLabel(Tr(strings::kTimeSearchEnd), group), 1, 0);
    grid->addWidget(end_, 1, 1);
    grid->addWidget(date_, 2, 0);
    grid->addWidget(time_, 2, 1);
    grid->addWidget(new QLabel(Tr(strings::kTimeSearchRange), group), 3, 0, 1, 2);
    if (!spans.empty()) {
        // What was recorded, and the gaps between (one line each): a search lands in a span.
        grid->addWidget(new QLabel(Tr(strings::kTimeSearchSpans), group), 4, 0, 1, 2);
        spans_ = new QListWidget(group);
        // Gap lines take rows of their own, so spanStarts_ needs an entry for them too, the end of
        // the span before. Spans 100 to 200 and 260 to 300 give three rows, the middle one a gap
        // of 60, and starts 100, 200, 260.
        for (size_t i = 0; i < spans.size(); ++i) {
            if (i > 0) {
                // The difference is unsigned, so a span must not begin before the previous one
                // ended.
                spans_->addItem(QStringLiteral("   ") + Tr(strings::kTimeSearchGap).arg(
                                                          spans[i].firstTime - spans[i - 1].lastTime));
                spanStarts_.push_back(spans[i - 1].lastTime);
            }
            spans_->addItem(SpanLine(spans[i]));
            spanStarts_.push_back(spans[i].firstTime);
        }
        // Choosing a line only moves the pickers; they can still be changed, and the search time
        // is taken from them at OK.
        connect(spans_, &QListWidget::currentRowChanged, this, [this](int row) {
            if (row < 0 || row >= static_cast<int>(spanStarts_.size())) return;
            const QDateTime at = LocalDateTime(spanStarts_[row]);
            date_->setDate(at.date());
            time_->setTime(at.time());
        });
        // Wide enough for its longest line: a span cut at its cameras reads as a span of fewer.
        int widest = 0;
        for (int row = 0; row < spans_->count(); ++row)
            widest = std::max(widest, spans_->fontMetrics().horizontalAdvance(spans_->item(row)->text()));
        // Room for the vertical scroll bar is added, as it would otherwise cover the end of the
        // longest line.
        spans_->setMinimumWidth(widest + 2 * spans_->frameWidth() +
                                spans_->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8);
        grid->addWidget(spans_, 5, 0, 1, 2);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(OkCancel(this));
}

// Joins the two pickers into one local time. It is not compared with the begin and end of the
// disk, so a time outside the recording is passed on as entered.
void TimeSearchDialog::accept() {
    const QDate d = date_->date();
    const QTime t = time_->time();
    searchTime_ = LocalTimeToSeconds(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------------
// Interval

std::vector<QString> IntervalDialog::Messages(uint64_t start, uint64_t end, uint64_t maximum) {
    // The tests are independent, so several messages can come at once: start 150 and end 120
    // against a maximum of 100 give all three. Equal start and end draw the first; an end equal to
    // the maximum draws none.
    std::vector<QString> texts;
    if (start >= end) texts.push_back(Tr(strings::kIntervalStartNotBeforeEnd));
    if (start > maximum) texts.push_back(Tr(strings::kIntervalStartOutside));
    if (end > maximum) texts.push_back(Tr(strings::kIntervalEndOutside));
    return texts;
}

IntervalDialog::IntervalDialog(const DiskInfo& info, std::function<void(const QString&)> warn, QWidget* parent)
    : QDialog(parent), warn_(std::move(warn)) {
    setWindowTitle(Tr(strings::kIntervalTitle));
    setObjectName(QStringLiteral("dialog%1").arg(diskres::kIntervalDialog));
    const uint64_t blocksPerChunk = info.ChunkDiskBytes() / kBlockSize;
    // Widened before the multiplication, as a 32-bit product would wrap at 2^32 blocks. A ring of
    // 1000 chunks with 256 blocks each gives 256000.
    maximumBlocks_ = uint64_t{info.ringSize} * blocksPerChunk;
    // Positions as the slider counts them: a wrapped ring starts at its oldest chunk.
    const uint64_t beginBlock = ChunkViewOffset(info, info.beginChunk) / kBlockSize;
    const uint64_t endBlock = ChunkViewOffset(info, info.endChunk) / kBlockSize;

    auto label = [this](const QString& text, int id) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QStringLiteral("control%1").arg(id));
        return l;
    };
    auto* beginTime = label(QString::fromStdString(FormatLocalTime(info.beginTime)), 1741);
    beginPosition_ = label(QString::number(beginBlock), 1742);
    auto* endTime = label(QString::fromStdString(FormatLocalTime(info.endTime)), 1743);
    endPosition_ = label(QString::number(endBlock), 1744);
    minimum_ = label(TrFormat(strings::kIntervalMinimum, 0), 1740);
    // The number is put in as text, since a %d conversion takes an int and could not hold a 64-bit
    // count.
    maximum_ = label(Tr(strings::kIntervalMaximum).replace(QStringLiteral("%d"), QString::number(maximumBlocks_)),
                     1745);
    // Nineteen digits fit in an unsigned 64-bit number, so reading the text cannot overflow it.
    // They can still exceed the int64 limit, which accept caps. OK is not tied to the validator,
    // so a field may also be empty.
    auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{1,19}")), this);
    startEdit_ = new QLineEdit(QString::number(beginBlock), this);
    startEdit_->setObjectName(QStringLiteral("control1746"));
    startEdit_->setValidator(digits);
    endEdit_ = new QLineEdit(QString::number(endBlock), this);
    endEdit_->setObjectName(QStringLiteral("control1747"));
    endEdit_->setValidator(digits);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(Tr(strings::kTimeSearchBegin), this), 0, 0);
    grid->addWidget(beginTime, 0, 1);
    grid->addWidget(beginPosition_, 0, 2);
    grid->addWidget(new QLabel(Tr(strings::kTimeSearchEnd), this), 1, 0);
    grid->addWidget(endTime, 1, 1);
    grid->addWidget(endPosition_, 1, 2);
    grid->addWidget(minimum_, 2, 0);
    grid->addWidget(startEdit_, 2, 1, 1, 2);
    grid->addWidget(maximum_, 3, 0);
    grid->addWidget(endEdit_, 3, 1, 1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(OkCancel(this));
}

void IntervalDialog::accept() {
    // Positions go up to what an int64 slider base holds.
    auto read = [](const QLineEdit* edit) {
        // An empty field reads as 0, and 9999999999999999999 becomes 9223372036854775807.
        return static_cast<uint64_t>(std::min<qulonglong>(edit->text().toULongLong(), 0x7FFFFFFFFFFFFFFFull));
    };
    start_ = read(startEdit_);
    end_ = read(endEdit_);
    // Warnings only: the values are applied whatever they say.
    for (const QString& text : Messages(start_, end_, maximumBlocks_)) {
        // Calling an empty std::function throws, so without a warn handler the messages are
        // dropped.
        if (warn_) warn_(text);
    }
    QDialog::accept();
}

}  // namespace quillo
