#pragma once
// The dialogs of DVR disks: choosing a drive or an image, the check shown while
// the disk is scanned, the event list, the time search and the interval.
// Each is modal and lives on its caller's stack; none writes to the disk.
#include <QDialog>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "platform/RawReader.h"
#include "stream/DiskLayout.h"
#include "stream/DiskSpans.h"

class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimeEdit;

namespace quillo {

class IconListBox;

// Resource and control ids.
namespace diskres {
constexpr int kSelectDialog = 306;
constexpr int kDriveList = 1704;
constexpr int kCheckDialog = 387;
constexpr int kEventDialog = 379;
constexpr int kEventList = 1736;
constexpr int kTimeDialog = 380;
constexpr int kIntervalDialog = 385;
}  // namespace diskres

// "DISK%d  %-10s %10I64d MB", with the reason after it for a drive this user may not read.
QString DriveLine(const PhysicalDrive& drive);
// "Fixed", "Removable" or "Unknown" (loop devices: the medium is an image).
const char* MediaLabel(const PhysicalDrive& drive);

class DiskSelectDialog : public QDialog {
    Q_OBJECT
public:
    using ChooseImage = std::function<QString(QWidget* owner)>;
    DiskSelectDialog(std::vector<PhysicalDrive> drives, ChooseImage chooseImage = nullptr,
                     QWidget* parent = nullptr);

    // The device of the chosen line or the chosen image; empty when nothing was listed.
    QString Result() const { return result_; }
    QListWidget* List() const { return list_; }
    QPushButton* ImageButton() const { return imageButton_; }

public slots:
    void accept() override;

private:
    void OnImage();

    std::vector<PhysicalDrive> drives_;
    ChooseImage chooseImage_;
    QListWidget* list_ = nullptr;
    QPushButton* imageButton_ = nullptr;
    int chosen_ = -1;  // line of the drive, initially the first readable one (none: -1)
    QString result_;
};

// Shown while work runs on its own thread; closes itself when the work returns.
// It offers no way to close it earlier.
class DiskCheckDialog : public QDialog {
    Q_OBJECT
public:
    explicit DiskCheckDialog(std::function<void()> work, QWidget* parent = nullptr);
    ~DiskCheckDialog() override;
    int exec() override;

public slots:
    void reject() override;

private:
    std::function<void()> work_;
    std::thread thread_;
    std::atomic<bool> done_{false};
};

// One list line of an event: "НОМЕР:$000$   " + label + "\nВРЕМЯ: YYYY-MM-DD HH:MM:SS" (local time).
QString EventLine(const DiskEvent& event);
// Icon resource of an icon type 0-7.
int EventIconResource(int iconType);

class EventListDialog : public QDialog {
    Q_OBJECT
public:
    EventListDialog(const std::vector<DiskEvent>& events, QWidget* parent = nullptr);

    // The time of the entry selected when the dialog closed (OK or Cancel alike).
    std::optional<uint32_t> ChosenTime() const { return chosen_; }
    IconListBox* List() const { return list_; }

public slots:
    void accept() override;
    void reject() override;

private:
    void Record();

    std::vector<uint32_t> times_;
    IconListBox* list_ = nullptr;
    std::optional<uint32_t> chosen_;
};

class TimeSearchDialog : public QDialog {
    Q_OBJECT
public:
    // spans: what the disk recorded, in recording order, listed under the pickers; choosing
    // one puts the pickers at its start.
    explicit TimeSearchDialog(const DiskInfo& info, QWidget* parent = nullptr,
                              const std::vector<RecordedSpan>& spans = {});
    QListWidget* SpanList() const { return spans_; }
    // "first - last  (CH n n ...)" in local time, as the list shows a span.
    static QString SpanLine(const RecordedSpan& span);

    // The entered local date and time as seconds since 1970; 0 until OK.
    uint32_t SearchTime() const { return searchTime_; }
    QDateEdit* DatePicker() const { return date_; }
    QTimeEdit* TimePicker() const { return time_; }
    QLabel* BeginText() const { return begin_; }
    QLabel* EndText() const { return end_; }

public slots:
    void accept() override;

private:
    QDateEdit* date_ = nullptr;
    QTimeEdit* time_ = nullptr;
    QLabel* begin_ = nullptr;
    QLabel* end_ = nullptr;
    QListWidget* spans_ = nullptr;
    std::vector<uint32_t> spanStarts_;
    uint32_t searchTime_ = 0;
};

class IntervalDialog : public QDialog {
    Q_OBJECT
public:
    // Positions in 4096-byte blocks as the position slider counts them. warn shows a message.
    IntervalDialog(const DiskInfo& info, std::function<void(const QString&)> warn, QWidget* parent = nullptr);

    // 64-bit: a disk of 16 TiB or more has block positions beyond 32 bits.
    uint64_t Start() const { return start_; }
    uint64_t End() const { return end_; }
    QLineEdit* StartEdit() const { return startEdit_; }
    QLineEdit* EndEdit() const { return endEdit_; }
    QLabel* Minimum() const { return minimum_; }
    QLabel* Maximum() const { return maximum_; }
    QLabel* BeginPosition() const { return beginPosition_; }
    QLabel* EndPosition() const { return endPosition_; }

    // The messages OK shows for start and end against a ring of `maximum` blocks, in order.
    static std::vector<QString> Messages(uint64_t start, uint64_t end, uint64_t maximum);

public slots:
    void accept() override;

private:
    std::function<void(const QString&)> warn_;
    uint64_t maximumBlocks_ = 0;
    QLineEdit* startEdit_ = nullptr;
    QLineEdit* endEdit_ = nullptr;
    QLabel* minimum_ = nullptr;
    QLabel* maximum_ = nullptr;
    QLabel* beginPosition_ = nullptr;
    QLabel* endPosition_ = nullptr;
    uint64_t start_ = 0;
    uint64_t end_ = 0;
};

}  // namespace quillo
