/*
 * Lets the user edit the viewer's general settings, with a live preview of the picture's time
 * format, and supplies the folder chooser that the network options use too. The dialog edits its
 * own copy of the values: WriteControls fills the widgets from it, ReadControls reads them back,
 * and browsing does both around the folder choice. A change of the format passes through
 * OnFormatChanged to the preview, except while loading_ marks the widgets as being filled by the
 * program. Only the time format can keep accept from closing the dialog.
 */
#include "app/OptionsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "res/strings_main.h"
#include "app/Language.h"
#include "app/FolderBrowser.h"
#include "codec/VideoDecoder.h"
#include "platform/UserMessages.h"
#include "playback/DisplayWindow.h"
#include "res/strings_app.h"
#include "res/strings_view.h"
#include "stream/StreamBlock.h"

namespace quillo {

// Offered in this order in the combo box. The setting stores the text of a format and not its
// position, so reordering the list leaves saved choices intact.
const char* const OptionsDialog::kTimeFormats[kTimeFormatCount] = {
    "%Y/%m/%d %H:%M:%S",    "%y/%m/%d %H:%M:%S",    "%Y/%m/%d %p %I:%M:%S",
    "%y/%m/%d %p %I:%M:%S", "%b %d %H:%M:%S %Y", "%b %d %p %I:%M:%S %Y",
};

// Any result of Run other than 1 counts as cancelled and leaves *chosen untouched.
bool BrowseForFolder(QWidget* owner, const QString& initial, QString* chosen) {
    FolderBrowser browser(Tr(strings::AppString(strings::kFolderBrowserCaption)),
                          Tr(strings::AppString(strings::kFolderBrowserPrompt)), initial, owner);
    if (browser.Run() != 1) return false;
    *chosen = browser.Result();
    return true;
}

OptionsDialog::OptionsDialog(const OptionsValues& values, QWidget* parent)
    : QDialog(parent), values_(values), now_([] { return std::time(nullptr); }), browseFn_(&BrowseForFolder) {
    setWindowTitle(Tr(strings::kOptionsTitle));

    auto* general = new QGroupBox(Tr(strings::kOptionsGeneral), this);
    alwaysOnTop_ = new QCheckBox(Tr(strings::kOptionsAlwaysOnTop), general);
    showTime_ = new QCheckBox(Tr(strings::kOptionsShowTime), general);
    repeat_ = new QCheckBox(Tr(strings::kOptionsRepeat), general);
    accelerated_ = new QCheckBox(Tr(strings::kOptionsUseDirectDraw), general);
    keepAspect_ = new QCheckBox(Tr(strings::kOptionsKeepAspect), general);
    auto* generalLayout = new QVBoxLayout(general);
    generalLayout->addWidget(alwaysOnTop_);
    generalLayout->addWidget(showTime_);
    generalLayout->addWidget(repeat_);
    generalLayout->addWidget(accelerated_);
    // Ticked and not drawing: the user is told why beside the choice.
    acceleratedNote_ = new QLabel(values.acceleratedProblem, general);
    acceleratedNote_->setWordWrap(true);
    // Without a problem text the label is hidden, so the layout keeps no empty row for it.
    acceleratedNote_->setVisible(!values.acceleratedProblem.isEmpty());
    accelerated_->setToolTip(values.acceleratedProblem);
    generalLayout->addWidget(acceleratedNote_);
    generalLayout->addWidget(keepAspect_);
    // Recordings of another DVR model carry another header layout.
    codec_ = new QComboBox(general);
    // The position in the list is the codec type itself: ReadControls stores currentIndex and
    // WriteControls selects by it. Sorting the entries or leaving one out would store the wrong
    // type.
    for (int type = 0; type < kCodecTypeCount; ++type) codec_->addItem(QString::fromLatin1(CodecTypeName(type)));
    auto* codecRow = new QHBoxLayout;
    codecRow->addWidget(new QLabel(Tr(strings::kOptionsRecordingFormat), general));
    codecRow->addWidget(codec_, 1);
    generalLayout->addLayout(codecRow);
    // Each language is named in itself, so that a user who reads only one of them finds it.
    language_ = new QComboBox(general);
    // Each entry carries its language code as item data, and the data is what gets stored, so the
    // visible names can change freely. WriteControls falls back to index 0, so the system entry
    // has to stay first.
    language_->addItem(Tr(strings::kOptionsLanguageSystem), QString());
    language_->addItem(QStringLiteral("English"), QStringLiteral("en"));
    language_->addItem(QStringLiteral("Русский"), QStringLiteral("ru"));
    auto* languageRow = new QHBoxLayout;
    languageRow->addWidget(new QLabel(Tr(strings::kOptionsLanguage), general));
    languageRow->addWidget(language_, 1);
    generalLayout->addLayout(languageRow);

    auto* timeGroup = new QGroupBox(Tr(strings::kOptionsTimeFormat), this);
    format_ = new QComboBox(timeGroup);
    format_->setEditable(true);
    // The user may type a format of their own; this keeps Enter from adding it to the list.
    format_->setInsertPolicy(QComboBox::NoInsert);
    for (const char* f : kTimeFormats) format_->addItem(QString::fromUtf8(f));
    preview_ = new QLabel(timeGroup);
    preview_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    preview_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    preview_->setMargin(3);
    preview_->setMinimumHeight(format_->sizeHint().height());
    preview_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* timeLayout = new QVBoxLayout(timeGroup);
    timeLayout->addWidget(format_);
    timeLayout->addWidget(preview_);

    auto* pathGroup = new QGroupBox(Tr(strings::kOptionsCapturePath), this);
    capturePath_ = new QLineEdit(pathGroup);
    browse_ = new QPushButton(Tr(strings::kOptionsBrowse), pathGroup);
    // Keeps Enter on OK even while Browse has the focus.
    browse_->setAutoDefault(false);
    auto* pathLayout = new QHBoxLayout(pathGroup);
    pathLayout->addWidget(capturePath_, 1);
    pathLayout->addWidget(browse_);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(Tr(strings::kOk), QDialogButtonBox::AcceptRole);
    buttons->addButton(Tr(strings::kCancel), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &OptionsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(general);
    layout->addWidget(timeGroup);
    layout->addWidget(pathGroup);
    layout->addStretch(1);
    layout->addWidget(buttons);

    // The controls are filled before the format signals are connected, so the preview needs its
    // first update by hand.
    WriteControls();
    UpdatePreview();

    // Typing changes the text alone, while picking an entry can raise both signals. The handler
    // just reads the controls and redraws the preview, so a second run gives the same result.
    connect(format_, &QComboBox::currentIndexChanged, this, [this](int) { OnFormatChanged(); });
    connect(format_, &QComboBox::editTextChanged, this, [this](const QString&) { OnFormatChanged(); });
    connect(browse_, &QPushButton::clicked, this, &OptionsDialog::OnBrowse);

    setMinimumWidth(400);
}

// Replaces the clock behind the preview and redraws it at once. The function must not be empty,
// since UpdatePreview calls it without a check.
void OptionsDialog::SetNow(std::function<std::time_t()> now) {
    now_ = std::move(now);
    UpdatePreview();
}

// An empty function is allowed: OnBrowse then ends after reading the controls.
void OptionsDialog::SetBrowse(BrowseFunction browse) { browseFn_ = std::move(browse); }

// Takes the controls as they are, without checking; accept tests the time format afterwards.
void OptionsDialog::ReadControls() {
    values_.alwaysOnTop = alwaysOnTop_->isChecked();
    values_.showTime = showTime_->isChecked();
    values_.repeat = repeat_->isChecked();
    values_.useAccelerated = accelerated_->isChecked();
    values_.keepAspect = keepAspect_->isChecked();
    values_.capturePath = capturePath_->text();
    values_.timeFormat = format_->currentText();
    values_.codec = codec_->currentIndex();
    values_.language = language_->currentData().toString();
}

// The setters below can raise the format signals. loading_ makes OnFormatChanged ignore them, so
// that half-filled controls are not read back into values_. The preview is not refreshed here;
// callers do that afterwards.
void OptionsDialog::WriteControls() {
    loading_ = true;
    alwaysOnTop_->setChecked(values_.alwaysOnTop);
    showTime_->setChecked(values_.showTime);
    repeat_->setChecked(values_.repeat);
    accelerated_->setChecked(values_.useAccelerated);
    keepAspect_->setChecked(values_.keepAspect);
    capturePath_->setText(values_.capturePath);
    // A codec number outside the list shows as kCodecZKB, and the next ReadControls stores that in
    // its place.
    codec_->setCurrentIndex(values_.codec >= 0 && values_.codec < kCodecTypeCount ? values_.codec : kCodecZKB);
    // findData gives -1 for a code that is not listed, which selects the system entry.
    const int language = language_->findData(values_.language);
    language_->setCurrentIndex(language >= 0 ? language : 0);
    // Case matters: the first two formats differ only in %Y against %y, and a match that ignored
    // case would select the first for both.
    const int listed = format_->findText(values_.timeFormat, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (listed >= 0) format_->setCurrentIndex(listed);
    // Also shows a format that is not in the list; for a listed one the text is already the same.
    format_->setEditText(values_.timeFormat);
    loading_ = false;
}

// Static and without side effects, so IsUsableTimeFormat can use it without a dialog. The time is
// broken down in the local time zone.
QString OptionsDialog::FormatPreview(const QString& format, std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    SystemTime t;
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become 2024 and 1. The weekday is
    // passed on as it is, with Sunday as 0.
    t.year = static_cast<uint16_t>(local.tm_year + 1900);
    t.month = static_cast<uint16_t>(local.tm_mon + 1);
    t.dayOfWeek = static_cast<uint16_t>(local.tm_wday);
    t.day = static_cast<uint16_t>(local.tm_mday);
    t.hour = static_cast<uint16_t>(local.tm_hour);
    t.minute = static_cast<uint16_t>(local.tm_min);
    t.second = static_cast<uint16_t>(local.tm_sec);
    // The display's own formatter, so the preview is what the picture will show.
    return QString::fromLocal8Bit(FormatOsdTime(t, format.toLocal8Bit().toStdString()));
}

QString OptionsDialog::PreviewText() const { return preview_->text(); }

// Reads the format from the combo box and not from values_, so text still being typed is
// previewed.
void OptionsDialog::UpdatePreview() { preview_->setText(FormatPreview(format_->currentText(), now_())); }

void OptionsDialog::OnFormatChanged() {
    if (loading_) return;
    ReadControls();
    UpdatePreview();
}

void OptionsDialog::OnBrowse() {
    // The controls are read first so that a box ticked since the last format
    // change survives the reload below.
    ReadControls();
    QString chosen;
    // On cancel the controls stay as they are, and values_ already matches them.
    if (!browseFn_ || !browseFn_(this, values_.capturePath, &chosen)) return;
    values_.capturePath = chosen;
    WriteControls();
    UpdatePreview();
}

// The limit counts bytes in the local encoding, not characters: in UTF-8 a Cyrillic letter takes
// two. A format that is short enough is then tried out on the current system time, independent of
// the clock given to SetNow.
bool OptionsDialog::IsUsableTimeFormat(const QString& format) {
    // The OSD formats into 256 characters: an overlong result comes out empty, like a format that
    // formats to nothing, and either would silently take the time off every picture.
    if (format.toLocal8Bit().size() >= kMaxTimeFormatBytes) return false;
    return !FormatPreview(format, std::time(nullptr)).isEmpty();
}

void OptionsDialog::accept() {
    ReadControls();
    if (!IsUsableTimeFormat(values_.timeFormat)) {
        // With a MessageBoxSink installed, Show only queues the box and returns, so the focus is
        // set before the box appears. The box then opens over this dialog if it is the active
        // modal one.
        Messages().Show(Tr(kUnusableTimeFormatText).toStdString(), Tr(strings::kOptionsTitle).toStdString());
        format_->setFocus();
        return;
    }
    QDialog::accept();
}

}  // namespace quillo
