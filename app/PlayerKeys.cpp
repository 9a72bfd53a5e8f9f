// What people who know other players reach for: their keys beside the resource's accelerators,
// the wheel over the video and the sliders, the time under the pointer on the position slider,
// the recent files, and a plain statement of why a file shows nothing.
#include <QAction>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>

#include "res/strings_main.h"
#include "res/strings_view.h"
#include "app/CoreTexts.h"
#include "app/Language.h"
#include "app/RecordingFamily.h"
#include "app/MainDialog.h"
#include "app/VideoView.h"
#include "codec/VideoDecoder.h"
#include "controls/BitmapButton.h"
#include "controls/BitmapSlider.h"
#include "controls/Statics.h"
#include "platform/IniFile.h"
#include "stream/InputCheck.h"

namespace quillo {

namespace {

// The wheel moves this far per notch over the video and the position slider.
constexpr int kWheelSeekSeconds = 5;
// Qt reports wheel turns in eighths of a degree, and 120 is one click of an ordinary mouse wheel.
constexpr int kWheelNotch = 120;

constexpr const char* kRecentSection = "Recent Files";
constexpr const char* kOptionsSection = "Viewer Options";
constexpr const char* kCodecKey = "Codec";

// One row ties one key to one command. The shown text is typed by hand, not derived from key and
// modifiers, so change them together.
struct PlayerKey {
    int id;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* shown;  // as the menus show it
};

// Read in two places: CreatePlayerKeys binds the keys and KeysShownFor builds the menu text, so a
// new row serves both. The channel rows count on the ids from kChannel1 to kChannel1 + 3 and from
// kChannel5 to kChannel5 + 4 being consecutive.
const PlayerKey kPlayerKeys[] = {
    {cmd::kOpenFile, Qt::Key_O, Qt::ControlModifier, "Ctrl + O"},
    {cmd::kNextFrame, Qt::Key_Right, Qt::NoModifier, "Right"},
    {cmd::kPrevFrame, Qt::Key_Left, Qt::NoModifier, "Left"},
    {cmd::kSeekBack10, Qt::Key_Left, Qt::ShiftModifier, "Shift + Left"},
    {cmd::kSeekForward10, Qt::Key_Right, Qt::ShiftModifier, "Shift + Right"},
    {cmd::kSeekBack60, Qt::Key_PageUp, Qt::NoModifier, "PgUp"},
    {cmd::kSeekForward60, Qt::Key_PageDown, Qt::NoModifier, "PgDown"},
    {cmd::kGoToStart, Qt::Key_Home, Qt::NoModifier, "Home"},
    {cmd::kGoToEnd, Qt::Key_End, Qt::NoModifier, "End"},
    {cmd::kVolumeUp, Qt::Key_Up, Qt::NoModifier, "Up"},
    {cmd::kVolumeDown, Qt::Key_Down, Qt::NoModifier, "Down"},
    {cmd::kMute, Qt::Key_M, Qt::NoModifier, "M"},
    {cmd::kFullScreen, Qt::Key_F, Qt::NoModifier, "F"},
    {cmd::kSpeedDown, Qt::Key_BracketLeft, Qt::NoModifier, "["},
    {cmd::kSpeedUp, Qt::Key_BracketRight, Qt::NoModifier, "]"},
    {cmd::kSplit1, Qt::Key_1, Qt::NoModifier, "1"},
    {cmd::kSplit4, Qt::Key_4, Qt::NoModifier, "4"},
    {cmd::kSplit9, Qt::Key_9, Qt::NoModifier, "9"},
    {cmd::kSplit16, Qt::Key_0, Qt::NoModifier, "0"},
    {cmd::kSnapshot, Qt::Key_S, Qt::NoModifier, "S"},
    // The DVR's cameras in live view (the digits alone choose the player's split).
    {cmd::kChannel1, Qt::Key_1, Qt::ControlModifier, "Ctrl + 1"},
    {cmd::kChannel1 + 1, Qt::Key_2, Qt::ControlModifier, "Ctrl + 2"},
    {cmd::kChannel1 + 2, Qt::Key_3, Qt::ControlModifier, "Ctrl + 3"},
    {cmd::kChannel1 + 3, Qt::Key_4, Qt::ControlModifier, "Ctrl + 4"},
    {cmd::kChannel5, Qt::Key_5, Qt::ControlModifier, "Ctrl + 5"},
    {cmd::kChannel5 + 1, Qt::Key_6, Qt::ControlModifier, "Ctrl + 6"},
    {cmd::kChannel5 + 2, Qt::Key_7, Qt::ControlModifier, "Ctrl + 7"},
    {cmd::kChannel5 + 3, Qt::Key_8, Qt::ControlModifier, "Ctrl + 8"},
    {cmd::kChannel5 + 4, Qt::Key_9, Qt::ControlModifier, "Ctrl + 9"},
};

// Space toggles; the menus show it beside both of its commands.
const char* SpaceShownFor(int id) {
    // Space has no row in kPlayerKeys, so CreatePlayerKeys does not bind it; only the text comes
    // from here.
    return id == cmd::kPlay || id == cmd::kPause ? "Space" : nullptr;
}

// Empty when the command has no player key, which WithPlayerKeys takes as leaving the menu text
// alone.
QString KeysShownFor(int id) {
    QStringList shown;
    if (const char* space = SpaceShownFor(id)) shown << QString::fromLatin1(space);
    for (const PlayerKey& k : kPlayerKeys) {
        if (k.id == id) shown << QString::fromLatin1(k.shown);
    }
    return shown.join(QStringLiteral(", "));
}

}  // namespace

// Qt draws what follows a tab in a menu text in the shortcut column. So "Mute" becomes "Mute",
// tab, "M", while a text that already has a tab gets its keys after a comma.
QString WithPlayerKeys(int id, const QString& menuText) {
    const QString extra = KeysShownFor(id);
    if (extra.isEmpty()) return menuText;
    if (menuText.contains(QLatin1Char('\t'))) return menuText + QStringLiteral(", ") + extra;
    return menuText + QLatin1Char('\t') + extra;
}

// Every id in the table must already have its action in commands_, because the pointer is used
// unchecked.
void MainDialog::CreatePlayerKeys() {
    for (const PlayerKey& k : kPlayerKeys) {
        QAction* action = commands_[k.id].action;
        QList<QKeySequence> keys = action->shortcuts();
        const QKeySequence key(k.key | k.modifiers);
        // A key the action already has is not added twice, so calling this again changes nothing.
        if (keys.contains(key)) continue;
        keys << key;
        // setShortcuts replaces the whole list, which is why the existing shortcuts are read first
        // and the new key goes behind them.
        action->setShortcuts(keys);
    }
}

void MainDialog::AddPlayerMenuItems(QMenu* playback) {
    playback->addSeparator();
    for (int id : {cmd::kSeekBack10, cmd::kSeekForward10, cmd::kSeekBack60, cmd::kSeekForward60, cmd::kGoToStart,
                   cmd::kGoToEnd}) {
        AddMenuItem(playback, id, commands_[id].action->text());
    }
}

// ---------------------------------------------------------------------------------------------
// Seeking by time


QString MainDialog::PositionTooltip(int value) const {
    if (!player_.IsSourceOpen()) return QString();
    // The slider counts blocks from baseBlock. The sum and the product are taken in 64 bits, since
    // a byte position in a large recording does not fit an int.
    const uint64_t position = uint64_t(int64_t(value) + source_.baseBlock) * kBlockSize;
    const KeyIndex& index = player_.Index();
    size_t i = 0;
    if (!index.ShownAtOrAfter(position, i)) return QString();
    // The entry found may lie before the position. That is accepted only once the index has
    // reached its end, where the last picture does stand for the rest of the file.
    const KeyIndex::Entry e = index.At(i);
    // Not indexed that far yet: the last indexed picture is not the time there.
    if (e.position < position && !index.ReachedEnd()) return QString();
    SystemTime t{};
    // An entry with time 0 has no usable time, so no tooltip is given rather than a false date.
    if (e.time == 0 || !BlockTimeToSystemTime(e.time, t)) return QString();
    return QString::fromStdString(FormatOsdTime(t, output_.Display().GetTimeFormat()));
}

// Empty when nothing is open or the index is complete. The cast drops the fraction, so a progress
// of 0.999 shows as 99 and not as 100.
QString MainDialog::IndexProgressText() const {
    if (!player_.IsSourceOpen() || player_.Index().ReachedEnd()) return QString();
    return Tr(strings::kIndexing).arg(int(player_.Index().Progress() * 100));
}

// ---------------------------------------------------------------------------------------------
// Mouse

bool MainDialog::HandleWheel(QObject* watched, QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    // A purely horizontal movement is reported as not handled.
    if (delta == 0) return false;
    // Touchpads send small steps; only whole notches act.
    static int pending = 0;
    // Three steps of 50 add up to 50, 100 and 150: the third gives one notch and leaves 30 for the
    // next event. Division rounds toward zero, so -150 likewise gives -1 and leaves -30. The
    // remainder is static, hence shared by the volume slider and the other watched widgets.
    pending += delta;
    const int notches = pending / kWheelNotch;
    // The step is already counted in pending, so the event is taken as handled although nothing
    // moves yet.
    if (notches == 0) return true;
    pending -= notches * kWheelNotch;
    if (watched == volumeSlider_) {
        // One command per notch, by the same route as other commands, so the wheel moves the
        // volume in the same steps as the volume keys.
        for (int i = 0; i < std::abs(notches); ++i) Execute(notches > 0 ? cmd::kVolumeUp : cmd::kVolumeDown);
        return true;
    }
    // Turning away from the user seeks forward: two notches make 10 seconds. In kStateReady the
    // notches are used up without a seek, matching the state in which CommandRule disables the
    // transport commands.
    if (player_.GetState() != kStateReady) transport_.SeekSeconds(notches * kWheelSeekSeconds);
    return true;
}

// Returns false on every path, so the tooltip is only a side effect and the slider still gets its
// mouse move.
bool MainDialog::HandleSliderHover(QMouseEvent* event) {
    if (positionSlider_->IsDragging()) return false;
    const QString text = PositionTooltip(positionSlider_->ValueAt(event->position().toPoint().x()));
    if (text.isEmpty()) return false;
    QToolTip::showText(event->globalPosition().toPoint(), text, positionSlider_);
    return false;
}

// ---------------------------------------------------------------------------------------------
// Recent files

void MainDialog::CreateRecentMenu(QMenu* popup) {
    recentMenu_ = popup->addMenu(Tr(strings::kMenuRecentFiles));
    // The list is rebuilt each time the submenu is about to open.
    connect(recentMenu_, &QMenu::aboutToShow, this, [this] { UpdateRecentMenu(); });
    // The first fill also sets the enabled state, so that an empty list is greyed before anyone
    // tries to open it.
    UpdateRecentMenu();
}

void MainDialog::UpdateRecentMenu() {
    // Loading or adding files may come before CreateRecentMenu; the list is then kept and shown
    // once the menu exists.
    if (!recentMenu_) return;
    recentMenu_->clear();
    for (int i = 0; i < recentFiles_.size(); ++i) {
        const QString path = recentFiles_[i];
        // The ampersand makes the number a keyboard mnemonic. The file name is filled in last, so
        // a "%1" within it is not taken for a placeholder.
        QAction* item = recentMenu_->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(QFileInfo(path).fileName()));
        item->setToolTip(path);
        item->setData(-1);
        // The path is captured by copy: the variable ends with this pass of the loop, and
        // AddRecentFile may reorder the list before the click.
        connect(item, &QAction::triggered, this, [this, path] { OpenFile(path); });
    }
    recentMenu_->setEnabled(!recentFiles_.isEmpty());
    if (QAction* entry = recentMenu_->menuAction()) entry->setEnabled(!recentFiles_.isEmpty());
}

void MainDialog::AddRecentFile(const QString& path) {
    // Absolute paths let the same file, opened through different relative paths, match its earlier
    // entry.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    recentFiles_.removeAll(absolute);
    // Removing first and then prepending moves a known file to the front: A, B, C becomes B, A, C
    // when B is opened. The oldest entries drop off the end, and the profile is untouched until
    // SaveRecentFiles.
    recentFiles_.prepend(absolute);
    while (recentFiles_.size() > kRecentFileCount) recentFiles_.removeLast();
    UpdateRecentMenu();
}

void MainDialog::LoadRecentFiles() {
    IniFile profile(options_.profilePath);
    recentFiles_.clear();
    if (!profile.Load()) return;
    for (int i = 1; i <= kRecentFileCount; ++i) {
        const std::string key = "File" + std::to_string(i);
        const std::string path = profile.GetString(kRecentSection, key, "");
        // Empty slots are skipped, so gaps close up: with only File1 and File3 set, they become
        // the first and second entries.
        if (!path.empty()) recentFiles_ << QString::fromStdString(path);
    }
    UpdateRecentMenu();
}

void MainDialog::SaveRecentFiles() {
    IniFile profile(options_.profilePath);
    // An unreadable profile is not overwritten: what else it holds would be lost.
    if (!profile.Load()) return;
    for (int i = 1; i <= kRecentFileCount; ++i) {
        const std::string key = "File" + std::to_string(i);
        const std::string path = i <= recentFiles_.size() ? recentFiles_[i - 1].toStdString() : std::string();
        // Slots beyond the list are blanked only where the key exists. With one recent file, an
        // old File2 is overwritten with an empty text, which LoadRecentFiles skips, while a
        // missing File2 is not created.
        if (path.empty() && !profile.HasKey(kRecentSection, key)) continue;
        profile.WriteString(kRecentSection, key, path);
    }
    profile.Save();
}

// ---------------------------------------------------------------------------------------------
// Codec of recordings

int MainDialog::LoadCodecChoice() const {
    IniFile profile(options_.profilePath);
    if (!profile.Load()) return -1;
    const int codec = profile.GetInt(kOptionsSection, kCodecKey, -1);
    // -1 means no stored choice. A number outside 0 to kCodecTypeCount - 1, perhaps edited by
    // hand, counts as none, so callers never get an invalid type.
    return codec >= 0 && codec < kCodecTypeCount ? codec : -1;
}

void MainDialog::SaveCodecChoice() {
    // A --codec of this run is not the user's setting.
    if (options_.codecOverride >= 0) return;
    IniFile profile(options_.profilePath);
    // Loading first keeps the profile's other settings, since Save writes back what was loaded
    // plus this one key.
    if (!profile.Load()) return;
    profile.WriteInt(kOptionsSection, kCodecKey, player_.GetCodecType());
    profile.Save();
}

void MainDialog::ChangeRecordedCodec(int codec) {
    // A type chosen here replaces the one given for this run, and with the override gone
    // SaveCodecChoice stores it.
    options_.codecOverride = -1;
    // Both the open state and the name are taken before the close. A disk source is closed but not
    // opened again.
    const bool reopen = player_.IsSourceOpen() && !source_.diskSource;
    const QString path = QString::fromStdString(player_.GetSourceName());
    CloseCurrentSource();
    // Set between closing and reopening, so the file is read with the new type from its start.
    player_.SetRecordedCodec(codec);
    if (reopen) OpenFile(path);
}

// ---------------------------------------------------------------------------------------------
// Open problems and the title

void MainDialog::ReportOpenProblem(const QString& path, const QString& reason) {
    openProblem_ = reason;
    statusPanel_->SetTexts(StatusText(player_.GetState(), player_.GetSpeed()), reason);
    const QString caption = QStringLiteral("Quillo Viewer");
    const QString text = path + QStringLiteral(": ") + reason;
    // A caller that supplies this callback gets the message instead of a modal box, so nothing
    // waits for a click.
    if (options_.information) {
        options_.information(caption, text);
    } else {
        QMessageBox::warning(this, caption, text, QMessageBox::Ok);
    }
}

// Warns at most once while codecWarned_ stays set. The first test reads the block headers from the
// file itself; the second judges by what the index has found so far.
void MainDialog::CheckRecordedCodec() {
    if (codecWarned_ || !player_.IsSourceOpen()) return;
    // Headers of the other family (type 6 against 0-5) are known from the first blocks, also
    // where the pictures still read and come up under channels they are not.
    if (!source_.diskSource && OtherCodecFamily(source_.path, player_.GetCodecType())) {
        // Set before the box opens: a modal box runs its own event loop, and another call from
        // there would open a second one.
        codecWarned_ = true;
        const QString text =
            Tr(strings::kOtherCodecFamily).arg(QString::fromLatin1(CodecTypeName(player_.GetCodecType())));
        if (options_.information) {
            options_.information(QStringLiteral("Quillo Viewer"), text);
        } else {
            QMessageBox::information(this, QStringLiteral("Quillo Viewer"), text, QMessageBox::Ok);
        }
        return;
    }
    const KeyIndex& index = player_.Index();
    // With 10 entries the decision waits while indexing goes on, but is made if the index has
    // ended there. An index without entries gives no warning here.
    const size_t n = index.Count();
    // A few dozen pictures are enough to tell: read with the right type, the first key picture of
    // a camera is shown; read with another, the headers may still pass but none is.
    if (n == 0 || (n < 64 && !index.ReachedEnd())) return;
    if (ChannelsSeen(index) != 0) return;
    codecWarned_ = true;
    const QString text = Tr(strings::kOtherCodecType).arg(QString::fromLatin1(CodecTypeName(player_.GetCodecType())));
    if (options_.information) {
        options_.information(QStringLiteral("Quillo Viewer"), text);
    } else {
        QMessageBox::information(this, QStringLiteral("Quillo Viewer"), text, QMessageBox::Ok);
    }
}

void MainDialog::CheckOpenSource() {
    CheckRecordedCodec();
    // Asked again because the source may have been closed while the message box above was open.
    if (!player_.IsSourceOpen()) return;
    const KeyIndex& index = player_.Index();
    // Only a finished index can prove that there are no frames; before that, zero may just mean
    // none yet.
    if (!index.ReachedEnd() || index.FramesSeen() != 0) return;
    // Leave nothing half-open: a file without a single frame is closed again.
    const QString path = QString::fromStdString(player_.GetSourceName());
    // The report follows the close, so its status text is made from the player's state after
    // closing.
    OnClose();
    ReportOpenProblem(path, ViewerText(kNoFramesFound));
}

void MainDialog::ShowTitle() {
    const std::string name = player_.GetSourceName();
    // The taskbar entry is the window title: it names the open file like the caption does.
    setWindowTitle(name.empty() ? QStringLiteral("Quillo Viewer")
                                : SourceCaption(name) + QStringLiteral(" — Quillo Viewer"));
}

}  // namespace quillo

namespace quillo {

// ---------------------------------------------------------------------------------------------
// On-screen display and the key list

int MainDialog::PicturePlaceInSecond(SystemTime* time) const {
    // Gives the zero-based place of the picture on screen among the shown pictures with the same
    // time, or -1 if it cannot be told. The time pointer may be null.
    const KeyIndex& index = player_.Index();
    size_t i = 0;
    // The position is where the read after the picture on screen starts.
    if (!player_.IsSourceOpen() || !index.LastBefore(player_.GetPosition(), i)) return -1;
    KeyIndex::Entry e = index.At(i);
    while (!(e.flags & KeyIndex::kShown) && i > 0) e = index.At(--i);
    // The walk back can stop at entry 0 without having met a shown picture, so the flag is tested
    // once more.
    if (!(e.flags & KeyIndex::kShown) || e.time == 0) return -1;
    if (time && !BlockTimeToSystemTime(e.time, *time)) return -1;
    int place = 0;
    // Starts at i - 1 and ends after 0 without the unsigned index wrapping. If the two entries
    // before i have the same time and one of them is not shown, the place is 1.
    for (size_t j = i; j-- > 0;) {
        const KeyIndex::Entry f = index.At(j);
        if (f.time != e.time) break;
        if (f.flags & KeyIndex::kShown) ++place;
    }
    return place;
}

QStringList MainDialog::OsdLines() const {
    QStringList lines;
    SystemTime t{};
    const int place = PicturePlaceInSecond(&t);
    // Without a place in the index, the player's own frame time is used. If that fails too or has
    // year 0, the time is cleared so that no partly filled value is displayed.
    if (place < 0 && (!player_.GetFrameTime(t) || t.year == 0)) t = SystemTime{};
    const QString position = OsdPositionText(t, place);
    if (!position.isEmpty()) lines << position;
    lines << OsdStateText(player_.GetState(), player_.GetSpeed());
    lines << OsdVolumeText(volumeSlider_->GetPos(), output_.GetMute());
    return lines;
}

void MainDialog::ShowOsd() {
    // Flash gets a function instead of finished lines, so the text can be built from the state at
    // the moment it is called.
    if (osd_) osd_->Flash([this] { return OsdLines(); });
}

QString MainDialog::KeyListText() const {
    QStringList lines{Tr(strings::kOsdKeyListTitle)};
    // In the order a user meets them: playing, moving, sound, the window, files.
    const int order[] = {cmd::kTogglePlayPause, cmd::kPlay, cmd::kPause, cmd::kPlayReverse, cmd::kNextFrame,
                         cmd::kPrevFrame, cmd::kSeekBack10, cmd::kSeekForward10, cmd::kSeekBack60,
                         cmd::kSeekForward60, cmd::kGoToStart, cmd::kGoToEnd, cmd::kSpeedDown, cmd::kSpeedUp,
                         cmd::kSpeedNormal, cmd::kVolumeUp, cmd::kVolumeDown, cmd::kMute, cmd::kSplit1,
                         cmd::kSplit4, cmd::kSplit9, cmd::kSplit16, cmd::kFullScreen, cmd::kSnapshot,
                         cmd::kOpenFile, cmd::kClose, cmd::kKeyList, cmd::kExit};
    for (int id : order) {
        const auto it = commands_.find(id);
        // Commands that are not registered are left out of the list.
        if (it == commands_.end()) continue;
        QStringList keys;
        // Read from the actions and not from kPlayerKeys, so the resource's accelerators appear as
        // well, spelled the way the platform writes them.
        for (const QKeySequence& k : it->second.action->shortcuts()) keys << k.toString(QKeySequence::NativeText);
        if (keys.isEmpty()) continue;
        // The ampersand only marks the menu mnemonic and would show up as a stray character here.
        lines << keys.join(QStringLiteral(", ")) + QLatin1Char('\t') + it->second.action->text().remove(QLatin1Char('&'));
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace quillo
