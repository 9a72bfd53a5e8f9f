/*
 * Puts up the export windows and keeps the exporters' threads away from the widgets. A compressor
 * dialog fills the CompressOptions that the AVI dialog hands to its exporter when OK is pressed.
 * The AVI dialog polls that exporter with a timer, takes preview pictures through a mutex, and
 * replaces the exporter after a failed start. The TVF dialog keeps one exporter for its whole life
 * and receives its reports as calls queued to the dialog's thread. Both list the files an export
 * would overwrite and ask before starting; file dialogs and messages go through ExportDialogHooks.
 */
#include "app/ExportDialogs.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "app/CoreTexts.h"
#include "app/Language.h"
#include "app/BuildConfig.h"
#include "codec/AudioDecoder.h"
#include "codec/VideoDecoder.h"
#include "controls/Statics.h"
#include "export/OutputFile.h"
#include "res/strings_app.h"
#include "res/strings_export.h"
#include "res/strings_view.h"

namespace quillo {

namespace {

// Runs a modal file dialog and gives back an empty string when it is cancelled, which the callers
// take as "leave the field alone". The filter is one string whose entries are parted by ";;".
QString RunFileDialog(bool save, QWidget* owner, const QString& defaultName, const QString& filter) {
    QFileDialog dialog(owner);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilter(filter);
    dialog.setNameFilters(filter.split(QStringLiteral(";;")));
    if (!defaultName.isEmpty()) dialog.selectFile(defaultName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().front();
}

}  // namespace

ExportDialogHooks ExportDialogHooks::Defaults() {
    ExportDialogHooks h;
    h.openFile = [](QWidget* o, const QString& d, const QString& f) { return RunFileDialog(false, o, d, f); };
    h.saveFile = [](QWidget* o, const QString& d, const QString& f) { return RunFileDialog(true, o, d, f); };
    h.message = [](QWidget* o, const QString& text) {
        QMessageBox::information(o, Tr(strings::kProgramName), text, QMessageBox::Ok);
    };
    // No is the default button and anything but Yes counts as no, so pressing Enter or closing the
    // box leaves existing files untouched.
    h.ask = [](QWidget* o, const QString& text) {
        return QMessageBox::question(o, Tr(strings::kProgramName), text, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    return h;
}

// ---------------------------------------------------------------------------------------------
// Compressor choice

CompressorDialog::CompressorDialog(const CompressOptions& current, QWidget* parent)
    : QDialog(parent), compressors_(ListCompressors()) {
    setWindowTitle(Tr(strings::kCompressorCaption));
    list_ = new QComboBox(this);
    // The encoder's own name travels as item data beside the shown text, because Chosen() and the
    // rawvideo test need the name and not its translation. Options that mean "uncompressed" select
    // the rawvideo entry whatever their handler says; when nothing matches, the combo box stays on
    // its first entry.
    for (const CompressorInfo& c : compressors_) {
        const QString text = c.name == "rawvideo" ? Tr(strings::kUncompressed) : QString::fromStdString(c.longName);
        list_->addItem(text, QString::fromStdString(c.name));
        if (c.name == current.handler || (current.Uncompressed() && c.name == "rawvideo")) {
            list_->setCurrentIndex(list_->count() - 1);
        }
    }
    quality_ = new QSpinBox(this);
    // -1 stands for the default quality: it is the range's minimum, and a spin box shows its
    // special text in place of the minimum. The values 0 to 100 appear as numbers.
    quality_->setRange(-1, 100);
    quality_->setSpecialValueText(Tr(strings::kQualityDefault));
    quality_->setValue(current.quality);
    auto* form = new QGridLayout;
    form->addWidget(new QLabel(Tr(strings::kCompressorLabel), this), 0, 0);
    form->addWidget(list_, 0, 1);
    form->addWidget(new QLabel(Tr(strings::kQualityLabel), this), 1, 0);
    form->addWidget(quality_, 1, 1);
    // Uncompressed pictures have no quality to set.
    auto sync = [this] { quality_->setEnabled(list_->currentData().toString() != QStringLiteral("rawvideo")); };
    connect(list_, &QComboBox::currentIndexChanged, this, sync);
    // The signal reports only later changes, so the entry selected above needs one call by hand.
    sync();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

// Reads the encoder's name from the item data; with an empty list the handler is an empty string.
// The quality is returned even when its box is disabled for rawvideo.
CompressOptions CompressorDialog::Chosen() const {
    CompressOptions o;
    o.handler = list_->currentData().toString().toStdString();
    o.quality = quality_->value();
    return o;
}

bool ChooseCompressor(QWidget* owner, CompressOptions& options) {
    CompressorDialog dialog(options, owner);
    if (dialog.exec() != QDialog::Accepted) {
        options = CompressOptions{};
        return false;
    }
    options = dialog.Chosen();
    return true;
}

// ---------------------------------------------------------------------------------------------
// AVI export

AviExportDialog::AviExportDialog(QWidget* parent, ExportDialogHooks hooks)
    : QDialog(parent), hooks_(std::move(hooks)), chooser_(&ChooseCompressor), exporter_(new AviExporter) {
    setWindowTitle(Tr(strings::kAviExportCaption));
    setModal(true);

    auto* channelGroup = new QGroupBox(Tr(strings::kAviChannels), this);
    auto* channelGrid = new QGridLayout(channelGroup);
    for (int i = 0; i < 16; ++i) {
        channels_[i] = new QCheckBox(QString::number(i + 1), channelGroup);
        // Two rows of eight: box 9 has i = 9 - 1 = 8 and goes to row 1, column 0. The audio box
        // takes column 8 beside them and the stamp boxes take row 2.
        channelGrid->addWidget(channels_[i], i / 8, i % 8);
        // Four channels are configured: the other twelve boxes stay hidden.
        channels_[i]->setChecked(i < 4);
        channels_[i]->setVisible(i < 4);
    }
    audio_ = new QCheckBox(Tr(strings::kAviAudio), channelGroup);
    audio_->setChecked(true);
    channelGrid->addWidget(audio_, 0, 8);
    // The burned-in recording time, and the camera's name before it.
    stamp_ = new QCheckBox(Tr(strings::kAviStamp), channelGroup);
    stamp_->setChecked(true);
    channelGrid->addWidget(stamp_, 2, 0, 1, 4);
    stampCamera_ = new QCheckBox(Tr(strings::kAviStampCamera), channelGroup);
    stampCamera_->setChecked(false);
    channelGrid->addWidget(stampCamera_, 2, 4, 1, 4);
    // Keeps the camera name box usable only while the stamp is on. The box keeps its check mark
    // when disabled, so StartExport tests both boxes.
    connect(stamp_, &QCheckBox::toggled, stampCamera_, &QWidget::setEnabled);

    input_ = new QLineEdit(this);
    inputBrowse_ = new QPushButton(Tr(strings::kBrowseEllipsis), this);
    output_ = new QLineEdit(this);
    outputBrowse_ = new QPushButton(Tr(strings::kBrowseEllipsis), this);
    compressor_ = new QLineEdit(this);
    compressor_->setReadOnly(true);
    choose_ = new QPushButton(Tr(strings::kChooseEllipsis), this);
    // Push buttons in a QDialog are auto-default, so Enter would press whichever of these has the
    // focus. Turned off, Enter goes to OK.
    for (QPushButton* b : {inputBrowse_, outputBrowse_, choose_}) b->setAutoDefault(false);

    auto* files = new QGridLayout;
    files->addWidget(new QLabel(Tr(strings::kAviInputFile), this), 0, 0);
    files->addWidget(input_, 0, 1);
    files->addWidget(inputBrowse_, 0, 2);
    files->addWidget(new QLabel(Tr(strings::kAviOutputFile), this), 1, 0);
    files->addWidget(output_, 1, 1);
    files->addWidget(outputBrowse_, 1, 2);
    files->addWidget(new QLabel(Tr(strings::kAviCompressor), this), 2, 0);
    files->addWidget(compressor_, 2, 1);
    files->addWidget(choose_, 2, 2);

    progress_ = new TextProgressCtrl(this);
    progress_->SetShowText(false);
    progress_->setMinimumHeight(18);
    percent_ = new QLabel(QStringLiteral("0%"), this);
    // Room for the widest text is kept from the start, so the bar beside the label does not change
    // its width as the digits grow.
    percent_->setMinimumWidth(percent_->fontMetrics().horizontalAdvance(QStringLiteral("100%")) + 4);
    percent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(progress_, 1);
    progressRow->addWidget(percent_);

    preview_ = new QLabel(this);
    preview_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // The same size the preview callback scales to; change both together, or the picture no longer
    // fills the label.
    preview_->setFixedSize(320, 272);
    preview_->setAlignment(Qt::AlignCenter);
    preview_->setStyleSheet(QStringLiteral("background: black"));

    ok_ = new QPushButton(Tr(strings::kOkText), this);
    cancel_ = new QPushButton(Tr(strings::kCancelText), this);
    // OK waits for a compressor choice: OnChoose() enables it once an output name is present.
    ok_->setEnabled(false);
    ok_->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);

    auto* left = new QVBoxLayout;
    left->addWidget(channelGroup);
    left->addLayout(files);
    left->addLayout(progressRow);
    left->addStretch(1);
    left->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addWidget(preview_, 0, Qt::AlignTop);

    connect(inputBrowse_, &QPushButton::clicked, this, &AviExportDialog::OnInputBrowse);
    connect(outputBrowse_, &QPushButton::clicked, this, &AviExportDialog::OnOutputBrowse);
    connect(choose_, &QPushButton::clicked, this, &AviExportDialog::OnChoose);
    connect(ok_, &QPushButton::clicked, this, &AviExportDialog::OnOk);
    connect(cancel_, &QPushButton::clicked, this, &AviExportDialog::reject);

    // The same configuration the main window gives the player.
    video_ = CodecTypeFromName(config::kVideoFormat);
    if (video_ < 0) {
        hooks_.message(this, Tr("Unkown Video Format"));
        video_ = 0;
    }
    audioFormat_ = AudioDecoder::FindFormat(config::kAudioFormat);
    if (audioFormat_ == 0) hooks_.message(this, Tr("Unkown Audio Format"));
    ConfigureExporter();

    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &AviExportDialog::OnTimer);
    // The timer runs from construction, before any export, so OnTimer() must cope with an exporter
    // that has no input open and was not started.
    timer_->start(kTimerMs);
}

// Gives an exporter everything that does not depend on the user's fields. A new AviExporter knows
// none of it, so each replacement of exporter_ must be followed by this call, or the preview and
// the formats would be missing.
void AviExportDialog::ConfigureExporter() {
    exporter_->Configure(video_, audioFormat_, 4, 16000, 2);
    // A pipe that nobody reads from is told at once: the window must not wait for a reader.
    exporter_->SetWaitForReader(false);
    // The worker hands each picture over; the timer shows the latest one.
    exporter_->SetPreview([this](int, const uint8_t* picture, int width, int height) {
        // This QImage only wraps the worker's buffer, with rows of exactly 3 * width bytes, for
        // example 2112 for a width of 704. Mirroring top to bottom turns the picture upright and
        // also makes a copy of its own, so nothing stored below points into the buffer after the
        // callback returns. Scaling is done before the lock is taken, which keeps the timer's wait
        // short. The result stays a QImage because a QPixmap belongs to the GUI thread.
        QImage image(picture, width, height, 3 * width, QImage::Format_BGR888);
        QImage upright = image.mirrored(false, true).scaled(QSize(320, 272), Qt::IgnoreAspectRatio,
                                                            Qt::FastTransformation);
        std::lock_guard<std::mutex> lock(previewMutex_);
        previewImage_ = std::move(upright);
        previewFresh_ = true;
    });
}

// The worker's preview callback uses previewMutex_ and previewImage_, which are declared after
// exporter_ and so are destroyed before it. The worker therefore has to be stopped here, in the
// body, while those members still exist.
AviExportDialog::~AviExportDialog() {
    timer_->stop();
    // The files are completed when the worker ends; the exporter goes with the dialog.
    exporter_->Stop();
}

// Proposes an output name only when the field is empty, so a name the user typed, or one left from
// an earlier input, survives a change of input.
void AviExportDialog::SetInput(const QString& name) {
    input_->setText(name);
    ShowCameraBoxes(AviExporter::CamerasIn(name.toStdString(), video_));
    if (output_->text().isEmpty()) {
        output_->setText(QString::fromStdString(AviExporter::DefaultOutputName(name.toStdString())));
    }
}

void AviExportDialog::SetDiskInput(const DiskInput& disk) {
    // A copy is kept because the ring view and the span cannot be read back from the input field;
    // StartExport uses them when the field still names this disk.
    disk_ = disk;
    // Named after the disk the output would be the disk itself: the user names it.
    input_->setText(QString::fromStdString(disk.path));
    ShowCameraBoxes(AviExporter::CamerasIn(disk.path, video_, true, disk.ringFirst, disk.ringBytes));
}

// A recording of more than four cameras: a box for each, all checked as the first four are.
void AviExportDialog::ShowCameraBoxes(int cameras) {
    // Never fewer than four boxes, and the first four keep what the user set. With 6 cameras,
    // indexes 4 and 5 (boxes 5 and 6) are shown and checked, while 6 to 15 are hidden and cleared;
    // with 2 cameras the count becomes 4 and all twelve extra boxes are hidden.
    cameras = std::max(4, cameras);
    for (int i = 4; i < 16; ++i) {
        channels_[i]->setVisible(i < cameras);
        channels_[i]->setChecked(i < cameras);
    }
}

void AviExportDialog::OnInputBrowse() {
    const QString name = hooks_.openFile(this, QString(), Tr(strings::kAviInputFilter));
    if (!name.isEmpty()) SetInput(name);
}

void AviExportDialog::OnOutputBrowse() {
    const QString name = hooks_.saveFile(this, QStringLiteral("CAPTURE.AVI"), Tr(strings::kAviOutputFilter));
    if (!name.isEmpty()) output_->setText(name);
}

void AviExportDialog::OnChoose() {
    // The chooser changes compress_ in place, and its result is not needed: a cancelled choice has
    // already reset the options.
    chooser_(parentWidget() ? parentWidget() : this, compress_);
    // Confirmed or not, the choice (cleared on cancel) is what the export uses.
    compressor_->setText(QString::fromStdString(CompressorName(compress_)));
    chosen_ = true;
    if (!output_->text().isEmpty()) ok_->setEnabled(true);
}

// Cancel is left out on purpose of the list below: it has to stay usable during an export, as it
// is the way to stop one.
void AviExportDialog::SetControlsEnabled(bool on) {
    for (QCheckBox* b : channels_) b->setEnabled(on);
    audio_->setEnabled(on);
    stamp_->setEnabled(on);
    // Enabling everything alike would break the tie to the stamp box, so its state is asked again
    // here.
    stampCamera_->setEnabled(on && stamp_->isChecked());
    for (QWidget* w : std::initializer_list<QWidget*>{input_, output_, inputBrowse_, outputBrowse_, choose_, ok_}) {
        w->setEnabled(on);
    }
}

void AviExportDialog::OnOk() {
    if (started_) return;
    // Out of memory while the input is scanned or the files are made: the
    // export fails as it would later, its files going with its exporter.
    try {
        StartExport();
    } catch (const std::bad_alloc&) {
        // StartExport may have failed at any step, so everything is put back. The old exporter is
        // destroyed before the new one is made, which frees its memory first and keeps the two
        // from holding the same files at once.
        started_ = false;
        exporter_.reset();
        exporter_ = std::make_unique<AviExporter>();
        ConfigureExporter();
        SetControlsEnabled(true);
        hooks_.message(this, TrFormat(strings::kExportStopped, Tr(strings::kCoreOutOfMemory).toUtf8().constData()));
    }
}

void AviExportDialog::StartExport() {
    const std::string input = input_->text().toStdString();
    const std::string output = output_->text().toStdString();
    // Bit i stands for channel i + 1: boxes 1 and 3 checked give 1 + 4 = 5. isVisibleTo(this) asks
    // whether a box is shown within the dialog, so hidden channels drop out even while the dialog
    // itself is not on screen.
    unsigned mask = 0;
    for (int i = 0; i < 16; ++i) {
        if (channels_[i]->isVisibleTo(this) && channels_[i]->isChecked()) mask |= 1u << i;
    }
    // With a name lacking, nothing happens and no message is shown; the fields stay open for
    // editing.
    if (input.empty() || output.empty() || started_) return;
    // Files an earlier export left under these names are replaced only when the user says so.
    QStringList existing;
    // Collects the names the export derives from the output name: the manifest, and for each
    // chosen channel its file and a ".srt" beside it. A new kind of output file has to be added
    // here too, or it would not be listed in the question.
    std::vector<std::string> names = {AviExporter::ManifestNameFor(output)};
    for (int i = 0; i < 16; ++i) {
        if (!(mask & (1u << i))) continue;
        names.push_back(AviExporter::OutputName(output, i));
        names.push_back(names.back() + ".srt");
    }
    for (const std::string& n : names) {
        if (QFileInfo(QString::fromStdString(n)).isFile()) existing << QString::fromStdString(n);
    }
    bool replace = false;
    if (!existing.isEmpty()) {
        // Without an ask hook the answer is no. Returning here leaves the exporter and the
        // controls as they were.
        if (!hooks_.ask || !hooks_.ask(this, Tr(strings::kExportReplace) + QStringLiteral("\n\n") + existing.join('\n'))) {
            return;
        }
        replace = true;
    }
    // All choices are handed over at each start, because the exporter may be a fresh one or one
    // still set up by a try that ended early.
    exporter_->SetReplace(replace);
    exporter_->SetChannelMask(mask);
    exporter_->SetWithAudio(audio_->isChecked());
    exporter_->SetStamp(stamp_->isChecked());
    exporter_->SetStampCamera(stamp_->isChecked() && stampCamera_->isChecked());
    exporter_->SetCompressOptions(compress_);
    if (IsSameFile(AviExporter::OutputName(output, 0), input) || IsSameFile(output, input)) {
        hooks_.message(this, TrFormat(strings::kExportOverInput, input.c_str()));
        return;
    }
    // The disk the player has open, as the player reads it; any other name is a file.
    const bool disk = disk_ && disk_->path == input;
    if (disk && disk_->span) exporter_->SetTimeSpan(disk_->from, disk_->to);
    if (!(disk ? exporter_->OpenInput(input, true, disk_->ringFirst, disk_->ringBytes) : exporter_->OpenInput(input))) {
        hooks_.message(this, Tr(strings::kFileOpenError) + QStringLiteral(": ") + input_->text());
        return;
    }
    if (!exporter_->Prepare(output)) {
        // A new exporter for the next try: this one holds the files it made.
        hooks_.message(this, ViewerText(exporter_->LastError()));
        exporter_ = std::make_unique<AviExporter>();
        ConfigureExporter();
        return;
    }
    // The bar takes an int: large inputs count in larger steps.
    const uint64_t size = exporter_->GetSize();
    // Doubles the step until the size fits. For 5,000,000,000 bytes: 5,000,000,000 and
    // 2,500,000,000 are above 2,147,483,647, 1,250,000,000 is not, so the scale ends at 4.
    // OnTimer() must divide the position by the same scale.
    progressScale_ = 1;
    while (size / progressScale_ > 0x7FFFFFFF) progressScale_ *= 2;
    progress_->SetRange(0, static_cast<int>(size / progressScale_));
    // Done before the start so that no setting can change under the running worker; a failed start
    // undoes it below.
    SetControlsEnabled(false);
    started_ = exporter_->Start();
    if (!started_) {
        // No thread to be had: the files made for it go, and the dialog is as it was.
        hooks_.message(this, TrFormat(strings::kExportStopped, Tr(strings::kCoreCannotStart).toUtf8().constData()));
        exporter_ = std::make_unique<AviExporter>();
        ConfigureExporter();
        SetControlsEnabled(true);
    }
}

void AviExportDialog::OnTimer() {
    {
        // Pictures that arrive between two ticks overwrite one another, so the preview costs at
        // most one pixmap per tick however fast the worker runs.
        std::lock_guard<std::mutex> lock(previewMutex_);
        if (previewFresh_) {
            preview_->setPixmap(QPixmap::fromImage(previewImage_));
            previewFresh_ = false;
        }
    }
    if (exporter_->IsInputOpen()) {
        const uint64_t size = exporter_->GetSize(), position = exporter_->GetPosition();
        percent_->setText(QString::fromStdString(AviExporter::PercentText(position, size)));
        // With a scale of 4, position 2,000,000,000 of 5,000,000,000 becomes 500,000,000 on a bar
        // of 1,250,000,000, which is 40%.
        progress_->SetPos(static_cast<int>(position / progressScale_));
    }
    // Tests started_ as well, so that only an export begun from this dialog can bring up the
    // closing report.
    if (started_ && exporter_->IsDone()) {
        // The message box below runs its own event loop. If the timer still ran, this function
        // would be entered again and report the same end twice.
        timer_->stop();
        QString text;
        if (exporter_->OutOfMemory()) {
            // Given up: the files in progress are gone, and the export did not end.
            text = TrFormat(strings::kExportStopped, exporter_->LastError().c_str());
        } else {
            // The position last polled may be short of the end, so the full state is set by hand.
            percent_->setText(QString::fromStdString(AviExporter::PercentText(1, 1)));
            progress_->SetPos(progress_->Maximum());
            text = Tr(strings::kAviExportDone);
            // Finished files without an error are not listed; a file appears when it is incomplete
            // or has an error text, and the text wins when both hold.
            for (const ExportedFile& f : exporter_->Files()) {
                if (!f.complete || !f.error.empty()) {
                    text += QStringLiteral("\n") + QString::fromStdString(f.name) + QStringLiteral(": ") +
                            QString::fromStdString(f.error.empty() ? std::string("не завершен") : f.error);
                }
            }
            if (exporter_->ReadFailed()) {
                text += QStringLiteral("\n") +
                        TrFormat(strings::kAviReadError, static_cast<unsigned long long>(exporter_->ReadErrorAt()));
            }
            if (!exporter_->Unreadable().empty()) {
                // Reports the total number of unreadable bytes and the number of separate ranges
                // they lie in.
                text += QStringLiteral("\n") +
                        TrFormat(strings::kExportUnreadable,
                                 static_cast<unsigned long long>(RangeBytes(exporter_->Unreadable())),
                                 static_cast<int>(exporter_->Unreadable().size()));
            }
            if (!exporter_->Streamed() && !exporter_->ManifestWritten()) {
                text += QStringLiteral("\n") + QString::fromStdString(exporter_->ManifestName()) +
                        QStringLiteral(": the manifest could not be written");
            }
        }
        hooks_.message(this, text);
        // A finished export closes by the same path as Cancel, so the dialog's result is Rejected
        // even after success.
        reject();
    }
}

void AviExportDialog::reject() {
    // Stopping waits for the worker, which completes every file before it ends.
    exporter_->Stop();
    timer_->stop();
    QDialog::reject();
}

// ---------------------------------------------------------------------------------------------
// TVF export

TvfExportDialog::TvfExportDialog(std::function<TvfExportSource()> source, QWidget* parent, ExportDialogHooks hooks)
    : QDialog(parent), source_(std::move(source)), hooks_(std::move(hooks)) {
    setWindowTitle(Tr(strings::kTvfExportCaption));
    setModal(false);
    output_ = new QLineEdit(this);
    auto* label = new QLabel(Tr(strings::kTvfOutputLabel), this);
    label->setBuddy(output_);
    browse_ = new QPushButton(Tr(strings::kTvfBrowse), this);
    browse_->setAutoDefault(false);
    progress_ = new TextProgressCtrl(this);
    progress_->SetShowText(false);
    progress_->SetRange(0, 100);
    progress_->SetPos(0);
    progress_->setMinimumHeight(18);
    percent_ = new QLabel(QStringLiteral("0%"), this);
    percent_->setMinimumWidth(percent_->fontMetrics().horizontalAdvance(QStringLiteral("100%")) + 4);
    percent_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    status_ = new QLabel(Tr(strings::kTvfTime), this);
    ok_ = new QPushButton(Tr(strings::kOkText), this);
    ok_->setDefault(true);
    cancel_ = new QPushButton(Tr(strings::kTvfCancel), this);

    auto* top = new QHBoxLayout;
    top->addWidget(label);
    top->addWidget(output_, 1);
    top->addWidget(browse_);
    auto* bar = new QHBoxLayout;
    bar->addWidget(progress_, 1);
    bar->addWidget(percent_);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(status_, 1);
    bottom->addWidget(ok_);
    bottom->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(bar);
    layout->addLayout(bottom);
    setMinimumWidth(460);

    connect(browse_, &QPushButton::clicked, this, &TvfExportDialog::OnBrowse);
    connect(ok_, &QPushButton::clicked, this, &TvfExportDialog::OnOk);
    connect(cancel_, &QPushButton::clicked, this, &TvfExportDialog::reject);
    timer_ = new QTimer(this);
    timer_->setInterval(kRemainingTimerMs);
    connect(timer_, &QTimer::timeout, this, &TvfExportDialog::OnRemainingTimer);

    // The copy reports from its own thread; the controls change on this one.
    TvfExporter::Callbacks c;
    c.progress = [this](int percent) {
        // Each report is copied into the lambda and queued, so the copying thread never waits for
        // the window. With the dialog as context object, Qt drops calls still queued when the
        // dialog is destroyed.
        QMetaObject::invokeMethod(this, [this, percent] {
            progress_->SetPos(percent);
            // Padded to three digits: 7 becomes "  7%" and 100 becomes "100%".
            percent_->setText(QString::asprintf("%3d%%", percent));
        }, Qt::QueuedConnection);
    };
    c.status = [this](const std::string& text) {
        const QString t = ViewerText(text);
        // Compared before the text is turned into its viewer form, as the form shown may differ
        // from the constant.
        const bool started = text == strings::kTvfStarted;
        QMetaObject::invokeMethod(this, [this, t, started] {
            status_->setText(t);
            if (started) {
                // The amount left at the start is the base for the first estimate, which comes one
                // timer interval later.
                previousRemaining_ = exporter_.Remaining();
                timer_->start();
            }
        }, Qt::QueuedConnection);
    };
    c.message = [this](const std::string& text) {
        const QString t = ViewerText(text);
        QMetaObject::invokeMethod(this, [this, t] { hooks_.message(this, t); }, Qt::QueuedConnection);
    };
    // Queued like the reports, so OnEnded() runs after those posted earlier by the same thread; a
    // late status report cannot restart the timer after it was stopped.
    c.finished = [this] { QMetaObject::invokeMethod(this, [this] { OnEnded(); }, Qt::QueuedConnection); };
    exporter_.SetCallbacks(c);
    // A pipe that nobody reads from is told at once, rather than holding the copy (and the
    // dialog, which cannot be closed while it runs) until something reads.
    exporter_.SetWaitForReader(false);
}

// Going with the main window, the dialog does not wait on a pipe whose reader has stopped.
TvfExportDialog::~TvfExportDialog() { exporter_.WaitOrGiveUp(); }

// Blocks the calling thread. The queued OnEnded() runs only once the event loop turns again, so
// until then IsExporting() can still be true through pendingEnd_.
void TvfExportDialog::WaitForExport() { exporter_.Wait(); }

void TvfExportDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (parentWidget()) {
        const QRect owner = parentWidget()->frameGeometry();
        // Centres the dialog over its parent on each show, since it is hidden and reused. A parent
        // centre of (500, 400) and a dialog centre of (230, 50) within itself move its corner to
        // (270, 350).
        move(owner.center() - rect().center());
    }
}

void TvfExportDialog::OnBrowse() {
    const QString name = hooks_.saveFile(this, QStringLiteral("CAPTURE"), Tr(strings::kTvfFilter));
    if (!name.isEmpty()) output_->setText(name);
}

void TvfExportDialog::OnOk() {
    // The same exporter serves each export, so an earlier copy must be over before its source,
    // span and output are replaced.
    exporter_.Wait();
    // Counts as exporting from here until OnEnded() has run. This covers the time the question
    // below is open and the gap between the end of the thread and the delivery of its queued call;
    // reject() refuses to close in both.
    pendingEnd_ = true;
    try {
        // The source is asked at each press, so the copy takes the marks as they are now and not
        // as they were when the dialog opened.
        const TvfExportSource s = source_ ? source_() : TvfExportSource{};
        exporter_.SetSource(s.path, s.isDisk);
        if (s.isDisk) exporter_.SetRing(s.ringFirst, s.ringBytes);
        exporter_.SetSpan(s.markIn, s.markOut);
        const std::string output = output_->text().toStdString();
        exporter_.SetOutput(output);
        // An earlier export's files and record are replaced only when the user says so.
        QStringList existing;
        TvfPlan plan;
        std::vector<std::string> names = {TvfExporter::ManifestNameFor(output)};
        // The plan is made here only to learn the names of the pieces. If it fails, just the
        // manifest's name is checked.
        if (!output.empty() && PlanTvfExport(s.markIn, s.markOut, UINT64_MAX, output, plan)) {
            for (const TvfPiece& piece : plan.files) names.push_back(piece.name);
        }
        for (const std::string& n : names) {
            if (QFileInfo(QString::fromStdString(n)).isFile()) existing << QString::fromStdString(n);
        }
        if (!existing.isEmpty() &&
            (!hooks_.ask || !hooks_.ask(this, Tr(strings::kExportReplace) + QStringLiteral("\n\n") + existing.join('\n')))) {
            // Every way out without a running copy must clear the flag, or reject() would refuse
            // to close the dialog from then on.
            pendingEnd_ = false;
            return;
        }
        exporter_.SetReplace(!existing.isEmpty());
        if (exporter_.Start()) {
            // OK stays off after the copy ends, until the dialog is closed and opened again; only
            // an empty output name brings it back at once in OnEnded().
            ok_->setEnabled(false);
        } else {
            pendingEnd_ = false;
        }
        cancel_->setEnabled(false);
    } catch (const std::bad_alloc&) {
        // No copy was started: the dialog stays as it was, for another try.
        pendingEnd_ = false;
        hooks_.message(this, TrFormat(strings::kExportStopped, Tr(strings::kCoreOutOfMemory).toUtf8().constData()));
    }
}

// Runs on the dialog's thread. The signal goes out last, so its receivers find the flag, the timer
// and the buttons already settled.
void TvfExportDialog::OnEnded() {
    timer_->stop();
    pendingEnd_ = false;
    cancel_->setEnabled(true);
    // Without an output name the user may try again at once.
    if (output_->text().isEmpty()) ok_->setEnabled(true);
    emit ExportEnded();
}

void TvfExportDialog::OnRemainingTimer() {
    const uint64_t remaining = exporter_.Remaining();
    // When nothing was copied since the last tick the old estimate stays, and an estimate of zero
    // seconds is not shown either.
    if (remaining != previousRemaining_) {
        const uint64_t seconds = TvfExporter::RemainingSeconds(previousRemaining_, remaining);
        previousRemaining_ = remaining;
        if (seconds) status_->setText(ViewerText(TvfExporter::RemainingText(seconds)));
    }
}

void TvfExportDialog::reject() {
    if (IsExporting()) {
        hooks_.message(this, Tr(strings::kTvfCloseWhileExporting));
        return;
    }
    ok_->setEnabled(true);
    // Only hides: the main window keeps the dialog, and its output name remains for the next use.
    // Unlike QDialog::reject(), this sends no finished or rejected signal.
    hide();
    setResult(QDialog::Rejected);
}

void TvfExportDialog::closeEvent(QCloseEvent* event) {
    // Ignored first so that reject() alone decides; an accepted event would close the window even
    // while a copy runs.
    event->ignore();
    reject();
}

}  // namespace quillo
