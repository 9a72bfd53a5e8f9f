#pragma once
// The export dialogs: the compressor choice, AVI export (352, modal) and TVF
// export (378, modeless, kept by the main window). The work runs on the
// exporters' threads; the dialogs only poll them and show what they report.
#include <QDialog>
#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <mutex>

#include "export/AviExporter.h"
#include "export/AviWriter.h"
#include "export/TvfExporter.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;

namespace quillo {

class TextProgressCtrl;

// File dialogs and message boxes the export dialogs show; tests answer them.
struct ExportDialogHooks {
    // Empty result: cancelled.
    std::function<QString(QWidget* owner, const QString& defaultName, const QString& filter)> openFile;
    std::function<QString(QWidget* owner, const QString& defaultName, const QString& filter)> saveFile;
    std::function<void(QWidget* owner, const QString& text)> message;
    // A yes/no question; true for yes. None: no.
    std::function<bool(QWidget* owner, const QString& text)> ask;
    static ExportDialogHooks Defaults();
};

// The compressor list: the encoders this FFmpeg offers for AVI files, with a quality.
class CompressorDialog : public QDialog {
    Q_OBJECT
public:
    explicit CompressorDialog(const CompressOptions& current, QWidget* parent = nullptr);
    CompressOptions Chosen() const;
    QComboBox* List() const { return list_; }
    QSpinBox* Quality() const { return quality_; }

private:
    std::vector<CompressorInfo> compressors_;
    QComboBox* list_ = nullptr;
    QSpinBox* quality_ = nullptr;
};

// Runs the compressor dialog. On OK options takes the choice; on cancel they
// are cleared (uncompressed, default quality). True when confirmed.
bool ChooseCompressor(QWidget* owner, CompressOptions& options);

class AviExportDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTimerMs = 200;

    explicit AviExportDialog(QWidget* parent = nullptr, ExportDialogHooks hooks = ExportDialogHooks::Defaults());
    ~AviExportDialog() override;

    // A DVR disk open in the player: it is the input, read through the player's ring view,
    // and with span only what was recorded from `from` to `to` (block times) is exported.
    struct DiskInput {
        std::string path;
        uint64_t ringFirst = 0;
        uint64_t ringBytes = 0;
        bool span = false;
        uint32_t from = 0;
        uint32_t to = 0;
    };
    void SetDiskInput(const DiskInput& disk);

    // Test seam for "Выбор…": the dialog to run instead of the compressor list.
    void SetChooser(std::function<bool(QWidget*, CompressOptions&)> chooser) { chooser_ = std::move(chooser); }

    QCheckBox* ChannelBox(int index) const { return channels_[index]; }
    QCheckBox* AudioBox() const { return audio_; }
    QCheckBox* StampBox() const { return stamp_; }
    QCheckBox* StampCameraBox() const { return stampCamera_; }
    QLineEdit* InputEdit() const { return input_; }
    QLineEdit* OutputEdit() const { return output_; }
    QLineEdit* CompressorEdit() const { return compressor_; }
    QPushButton* InputBrowse() const { return inputBrowse_; }
    QPushButton* OutputBrowse() const { return outputBrowse_; }
    QPushButton* ChooseButton() const { return choose_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }
    QLabel* PercentText() const { return percent_; }
    TextProgressCtrl* Progress() const { return progress_; }
    QLabel* Preview() const { return preview_; }
    AviExporter& Exporter() { return *exporter_; }

    void OnInputBrowse();
    void OnOutputBrowse();
    void OnChoose();
    void OnOk();
    void OnTimer();

public slots:
    void reject() override;

private:
    void ShowCameraBoxes(int cameras);
    void SetInput(const QString& name);
    void StartExport();
    void SetControlsEnabled(bool on);
    void ConfigureExporter();

    ExportDialogHooks hooks_;
    std::function<bool(QWidget*, CompressOptions&)> chooser_;
    std::unique_ptr<AviExporter> exporter_;
    std::optional<DiskInput> disk_;
    CompressOptions compress_;
    int video_ = 0, audioFormat_ = 0;
    bool chosen_ = false;
    bool started_ = false;
    uint64_t progressScale_ = 1;
    QCheckBox* channels_[16] = {};
    QCheckBox* audio_ = nullptr;
    QCheckBox* stamp_ = nullptr;
    QCheckBox* stampCamera_ = nullptr;
    QLineEdit* input_ = nullptr;
    QLineEdit* output_ = nullptr;
    QLineEdit* compressor_ = nullptr;
    QPushButton* inputBrowse_ = nullptr;
    QPushButton* outputBrowse_ = nullptr;
    QPushButton* choose_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QLabel* percent_ = nullptr;
    TextProgressCtrl* progress_ = nullptr;
    QLabel* preview_ = nullptr;
    QTimer* timer_ = nullptr;
    // The last exported picture, handed over by the worker for the preview.
    std::mutex previewMutex_;
    QImage previewImage_;
    bool previewFresh_ = false;
};

// What TVF export copies: the main window's open source and marks, read when OK is pressed.
struct TvfExportSource {
    std::string path;
    bool isDisk = false;
    uint64_t markIn = 0;
    uint64_t markOut = 0;
    // A DVR disk: the ring view the marks are positions of (FrameSource::SetRing).
    uint64_t ringFirst = 0;
    uint64_t ringBytes = 0;
};

class TvfExportDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kRemainingTimerMs = 5000;

    TvfExportDialog(std::function<TvfExportSource()> source, QWidget* parent = nullptr,
                    ExportDialogHooks hooks = ExportDialogHooks::Defaults());
    ~TvfExportDialog() override;

    QLineEdit* OutputEdit() const { return output_; }
    QPushButton* BrowseButton() const { return browse_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }
    TextProgressCtrl* Progress() const { return progress_; }
    QLabel* PercentText() const { return percent_; }
    QLabel* StatusText() const { return status_; }
    bool IsExporting() const { return exporter_.IsExporting() || pendingEnd_; }
    // Waits for a running copy (the tests; the main window when it closes).
    void WaitForExport();

    void OnBrowse();
    void OnOk();
    void OnRemainingTimer();

signals:
    void ExportEnded();

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void OnEnded();

    std::function<TvfExportSource()> source_;
    ExportDialogHooks hooks_;
    TvfExporter exporter_;
    bool pendingEnd_ = false;
    uint64_t previousRemaining_ = 0;
    QLineEdit* output_ = nullptr;
    QPushButton* browse_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    TextProgressCtrl* progress_ = nullptr;
    QLabel* percent_ = nullptr;
    QLabel* status_ = nullptr;
    QTimer* timer_ = nullptr;
};

}  // namespace quillo
