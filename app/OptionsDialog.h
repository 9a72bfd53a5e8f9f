#pragma once
// The player's preferences: always on top, time display, repeat, the
// accelerated presentation, the time format with a live preview and the
// snapshot folder. The caller fills Values before running it and, on OK,
// hands every value back to its owner; on Cancel nothing changes.
#include <QDialog>
#include <QString>
#include <ctime>
#include <functional>

#include "res/strings_main.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quillo {

struct OptionsValues {
    bool alwaysOnTop = false;
    bool showTime = true;
    bool repeat = false;
    bool useAccelerated = false;
    QString acceleratedProblem;  // why the accelerated display does not draw now (empty: it does, or is off)
    bool keepAspect = false;  // pictures at their shape, with bars, instead of filling the slot
    QString capturePath;
    QString timeFormat;
    int codec = 6;  // the codec type recordings are read with
    QString language;  // "en", "ru", or empty: the locale's; takes effect at the next start
};

class OptionsDialog : public QDialog {
    Q_OBJECT
public:
    // The formats offered in the list, in order; any other may be typed.
    static constexpr int kTimeFormatCount = 6;
    static const char* const kTimeFormats[kTimeFormatCount];

    explicit OptionsDialog(const OptionsValues& values, QWidget* parent = nullptr);

    // The values as last read from the controls (after OK: what the user chose).
    const OptionsValues& Values() const { return values_; }

    // A time formatted with format exactly as the time display would show it.
    static QString FormatPreview(const QString& format, std::time_t when);
    // OK refuses a format whose time comes out empty or does not fit the OSD's line.
    static constexpr int kMaxTimeFormatBytes = 256;
    static constexpr const char* kUnusableTimeFormatText = strings::kOptionsUnusableTimeFormat;
    static bool IsUsableTimeFormat(const QString& format);
    QString PreviewText() const;

    // Where the preview's "now" comes from (tests pin it).
    void SetNow(std::function<std::time_t()> now);
    // Runs the folder selection for Browse: returns true and sets *chosen when
    // a folder was accepted. The default is the folder browser.
    using BrowseFunction = std::function<bool(QWidget* owner, const QString& initial, QString* chosen)>;
    void SetBrowse(BrowseFunction browse);

    QCheckBox* AlwaysOnTopBox() const { return alwaysOnTop_; }
    QCheckBox* ShowTimeBox() const { return showTime_; }
    QCheckBox* RepeatBox() const { return repeat_; }
    QCheckBox* AcceleratedBox() const { return accelerated_; }
    QCheckBox* KeepAspectBox() const { return keepAspect_; }
    QLabel* AcceleratedNote() const { return acceleratedNote_; }
    QComboBox* FormatBox() const { return format_; }
    QComboBox* CodecBox() const { return codec_; }
    QComboBox* LanguageBox() const { return language_; }
    QLineEdit* CapturePathEdit() const { return capturePath_; }
    QPushButton* BrowseButton() const { return browse_; }

public slots:
    void accept() override;

private:
    // Controls -> values and values -> controls.
    void ReadControls();
    void WriteControls();
    void UpdatePreview();
    void OnFormatChanged();
    void OnBrowse();

    OptionsValues values_;
    std::function<std::time_t()> now_;
    BrowseFunction browseFn_;
    QCheckBox* alwaysOnTop_ = nullptr;
    QCheckBox* showTime_ = nullptr;
    QCheckBox* repeat_ = nullptr;
    QCheckBox* accelerated_ = nullptr;
    QCheckBox* keepAspect_ = nullptr;
    QLabel* acceleratedNote_ = nullptr;
    QComboBox* format_ = nullptr;
    QComboBox* codec_ = nullptr;
    QComboBox* language_ = nullptr;
    QLabel* preview_ = nullptr;
    QLineEdit* capturePath_ = nullptr;
    QPushButton* browse_ = nullptr;
    bool loading_ = false;
};

// The Browse step: runs the folder browser with the fixed caption and prompt.
bool BrowseForFolder(QWidget* owner, const QString& initial, QString* chosen);

}  // namespace quillo
