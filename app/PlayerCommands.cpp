// The main window's commands: one QAction per command id, its handler and its update rule, the
// context menu that lists them and the keys that reach them.
#include <QFile>
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QMessageBox>

#include "res/strings_main.h"
#include "res/strings_view.h"
#include "app/CoreTexts.h"
#include "app/Language.h"
#include "app/ExportDialogs.h"

#include <algorithm>

#include "app/AboutDialog.h"
#include "app/MainDialog.h"
#include "app/OptionsDialog.h"
#include "app/VideoView.h"
#include "controls/BitmapButton.h"
#include "controls/BitmapSlider.h"
#include "controls/Statics.h"
#include "platform/SnapshotPath.h"
#include "stream/DiskLayout.h"
#include "stream/InputCheck.h"
#include "stream/StreamBlock.h"

namespace quillo {

namespace {

using cmd::kTogglePlayPause;

// Cuts a menu text at its first tab, so "Close\tF4" becomes "Close". Commands keep the bare text,
// and the menus add their own shortcut column.
QString StripShortcutText(const QString& text) {
    const int tab = text.indexOf(QLatin1Char('\t'));
    return tab < 0 ? text : text.left(tab);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Update rules

CommandStatus EvaluateCommand(int id, const CommandState& s) {
    CommandStatus status;
    // The controllers are asked in turn, and the first that knows the id fills status and ends the
    // search. Ids that none of them claims reach the switch, and those without a case there keep
    // the defaults of CommandStatus.
    if (LiveController::CommandRule(id, s, &status) || TransportController::CommandRule(id, s, &status) ||
        DiskController::CommandRule(id, s, &status) || ExportController::CommandRule(id, s, &status)) {
        // The controllers' own rules.
    } else {
        switch (id) {
            case cmd::kClose:
                status.enabled = s.sourceOpen;
                break;
            case cmd::kMute:
                status.checked = s.muted;
                break;
            case cmd::kShowTime:
                status.checked = s.showTime;
                break;
            case cmd::kAlwaysOnTop:
                status.checked = s.alwaysOnTop;
                break;
            case cmd::kFullScreen:
                status.checked = s.fullScreen;
                break;
            case cmd::kSize640x448:
                // The comparison is exact, so after the window is dragged to some other size
                // neither size command is checked.
                status.checked = s.videoWidth == 640 && s.videoHeight == 448;
                break;
            case cmd::kSize640x544:
                status.checked = s.videoWidth == 640 && s.videoHeight == 544;
                break;
            default:
                break;
        }
    }
    return status;
}

// Both steps start from the slider's position and stop at the ends of the range, so a key held
// down cannot push the volume past them.
int VolumeUpValue(int sliderPosition) { return std::min(kVolumeMax, sliderPosition + kVolumeStep); }
int VolumeDownValue(int sliderPosition) { return std::max(kVolumeMin, sliderPosition - kVolumeStep); }

// ---------------------------------------------------------------------------------------------
// Command table

void MainDialog::AddCommand(int id, const QString& text, std::function<void()> handler) {
    // The action captures the id, not the handler, so a trigger by key or click goes through
    // Execute and its checks. Adding the action to the window itself makes its shortcuts work
    // without any menu being open.
    auto* action = new QAction(StripShortcutText(text), this);
    action->setData(id);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, [this, id] { Execute(id); });
    addAction(action);
    commands_[id] = Command{action, std::move(handler)};
}

// Fills the command table and must run before CreateMenu, which takes texts and the checkable flag
// from it. The controllers receive the add function so that their commands land in the same table
// and obey the same rules in Execute.
void MainDialog::CreateCommands() {
    AddCommand(cmd::kOpenFile, Tr(strings::kMenuOpenFile), [this] { OnOpenFile(); });
    const AddCommandFn add = [this](int id, const QString& text, std::function<void()> handler) {
        AddCommand(id, text, std::move(handler));
    };
    disks_.AddCommands(add);
    exports_.AddCommands(add);
    AddCommand(cmd::kClose, Tr(strings::kMenuClose), [this] { OnClose(); });
    AddCommand(cmd::kShowTime, Tr(strings::kMenuShowTime), [this] { OnShowTime(); });
    AddCommand(cmd::kAlwaysOnTop, Tr(strings::kMenuAlwaysOnTop), [this] { OnAlwaysOnTop(); });
    transport_.AddCommands(add);
    AddCommand(cmd::kVolumeUp, Tr(strings::kMenuVolumeUp), [this] { OnVolumeUp(); });
    AddCommand(cmd::kVolumeDown, Tr(strings::kMenuVolumeDown), [this] { OnVolumeDown(); });
    AddCommand(cmd::kMute, Tr(strings::kMenuMute), [this] { OnMute(); });
    AddCommand(cmd::kFullScreen, Tr(strings::kMenuFullScreen), [this] { OnFullScreen(); });
    AddCommand(cmd::kMaximise, Tr(strings::kMenuMaximise), [this] { OnMaximise(); });
    AddCommand(cmd::kSize640x448, QStringLiteral("640 x 448"), [this] { OnSetVideoSize(640, 448); });
    AddCommand(cmd::kSize640x544, QStringLiteral("640 x 544"), [this] { OnSetVideoSize(640, 544); });
    // A layout chosen here stays when the recording turns out to have more cameras.
    const auto split = [this](int layout) {
        cameraPages_.UserChoseLayout();
        output_.Display().SetLayout(layout, -1);
    };
    AddCommand(cmd::kSplit1, Tr(strings::kMenuSplit1), [split] { split(1); });
    AddCommand(cmd::kSplit4, Tr(strings::kMenuSplit4), [split] { split(4); });
    // Refused by the display while the recording has four cameras or fewer (nine or fewer for 16).
    AddCommand(cmd::kSplit9, Tr(strings::kMenuSplit9), [split] { split(9); });
    AddCommand(cmd::kSplit16, Tr(strings::kMenuSplit16), [split] { split(16); });
    AddCommand(cmd::kOptions, Tr(strings::kMenuOptions), [this] { OnOptions(); });
    AddCommand(cmd::kAbout, Tr(strings::kMenuAbout), [this] { OnAbout(); });
    AddCommand(cmd::kExit, Tr(strings::kMenuExit), [this] { CloseSequence(); });
    AddCommand(cmd::kSnapshot, Tr(strings::kMenuSnapshot), [this] { OnSnapshot(); });
    AddCommand(cmd::kMinimise, Tr(strings::kMenuMinimise), [this] { OnMinimise(); });
    AddCommand(cmd::kCloseWindow, Tr(strings::kMenuCloseWindow), [this] { OnCloseWindow(); });
    AddCommand(cmd::kAppButton, QStringLiteral("Quillo Viewer"), [this] { OnCloseWindow(); });
    AddCommand(cmd::kKeyList, Tr(strings::kMenuKeyList), [this] { osd_->ToggleKeyList(KeyListText()); });

    liveControl_.AddCommands(add);

    // This loop and the key assignments below dereference the action of each entry, so they have
    // to follow the AddCommand calls, the controllers' included. AddMenuItem later copies the
    // checkable flag to the menu items.
    for (int id : {cmd::kMute, cmd::kShowTime, cmd::kAlwaysOnTop, cmd::kFullScreen, cmd::kSize640x448,
                   cmd::kSize640x544}) {
        commands_[id].action->setCheckable(true);
    }

    // The accelerators, and the keys a player is expected to have.
    const auto keys = [this](int id, std::initializer_list<QKeySequence> sequences) {
        // setShortcuts replaces the whole list, so the keys of a command have to be given in one
        // call; a second call for the same id would drop the first ones.
        commands_[id].action->setShortcuts(QList<QKeySequence>(sequences));
    };
    // F1 is the key list's, as in other players; the about box stays in the menu.
    keys(cmd::kKeyList, {QKeySequence(Qt::Key_F1), QKeySequence(Qt::Key_Question)});
    keys(cmd::kOpenFile, {QKeySequence(Qt::Key_F2)});
    keys(cmd::kClose, {QKeySequence(Qt::Key_F4)});
    keys(cmd::kFullScreen, {QKeySequence(Qt::CTRL | Qt::Key_F)});
    keys(cmd::kNextFrame, {QKeySequence(Qt::CTRL | Qt::Key_N), QKeySequence(Qt::Key_Right)});
    keys(cmd::kPause, {QKeySequence(Qt::CTRL | Qt::Key_P)});
    keys(cmd::kPrevFrame, {QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::Key_Left)});
    keys(cmd::kSpeedUp, {QKeySequence(Qt::SHIFT | Qt::Key_C)});
    keys(cmd::kSpeedDown, {QKeySequence(Qt::SHIFT | Qt::Key_X)});
    keys(cmd::kSpeedNormal, {QKeySequence(Qt::SHIFT | Qt::Key_Z)});
    // The window has no frame; where the window manager does not close it on Alt+F4, this does.
    keys(cmd::kExit, {QKeySequence(Qt::ALT | Qt::Key_F4)});
    keys(kTogglePlayPause, {QKeySequence(Qt::Key_Space)});
    CreatePlayerKeys();
}

// A menu item is a separate action from the command's own, which lets two menus show one command
// under different texts. The id stored as its data is how UpdateMenu finds the state to copy, and
// a click goes through Execute like a key press.
QAction* MainDialog::AddMenuItem(QMenu* menu, int id, const QString& text) {
    auto* item = menu->addAction(WithPlayerKeys(id, text));
    item->setData(id);
    const auto it = commands_.find(id);
    if (it != commands_.end() && it->second.action->isCheckable()) item->setCheckable(true);
    connect(item, &QAction::triggered, this, [this, id] { Execute(id); });
    return item;
}

// The shortcut is only text: Qt shows what follows the tab in the shortcut column, and the key
// itself is bound in CreateCommands. The id must already be in the table, since at() throws for an
// unknown one.
QAction* MainDialog::AddCommandItem(QMenu* menu, int id, const char* shortcut) {
    QString text = commands_.at(id).action->text();
    if (shortcut) text += QLatin1Char('\t') + QString::fromUtf8(shortcut);
    return AddMenuItem(menu, id, text);
}

void MainDialog::CreateMenu() {
    menu_ = new QMenu(this);
    // The position in this array is the index into popups_: the code below fills entry 4 for the
    // player and entry 1 for the network, so the order must not change.
    const char* const titles[7] = {"Viewer(Play9ch)", "Viewer(Net)",        "Viewer(Play4ch)", "Player(4ch)",
                                   "Player(9ch)",     strings::kPopupNetRussian, "Viewer(Play16ch)"};
    for (const char* title : titles) {
        QMenu* popup = menu_->addMenu(Tr(title));
        popups_.push_back(popup);
    }
    const auto sub = [this](QMenu* parent, const QString& title) {
        QMenu* menu = parent->addMenu(title);
        // UpdateMenu does not set the items inside a submenu, so each submenu refreshes its own
        // when it is about to open.
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateMenu(menu); });
        return menu;
    };

    // Popup 4: player mode.
    QMenu* p = popups_[4];
    // The shortcut texts in this menu repeat the bindings made in CreateCommands; when a key
    // changes there, its text here has to change with it.
    AddCommandItem(p, cmd::kOpenFile, "F2");
    AddCommandItem(p, cmd::kOpenDisk);
    CreateRecentMenu(p);
    AddCommandItem(sub(p, Tr(strings::kMenuExport)), cmd::kAviExport);
    AddCommandItem(p, cmd::kClose, "F4");
    p->addSeparator();
    // The live view is reached from here too: the mode buttons are always hidden, and the
    // network popup only opens once in network mode.
    AddMenuItem(p, cmd::kNetViewerMode, Tr(strings::kNetViewer));
    AddMenuItem(p, cmd::kConnect, Tr(strings::kNetConnect));
    p->addSeparator();
    AddCommandItem(p, cmd::kShowTime);
    AddCommandItem(p, cmd::kAlwaysOnTop);
    p->addSeparator();
    QMenu* play = sub(p, Tr(strings::kPopupPlayback));
    AddCommandItem(play, cmd::kPlay);
    AddCommandItem(play, cmd::kPlayReverse);
    AddCommandItem(play, cmd::kPause, "Ctrl + P");
    AddCommandItem(play, cmd::kFastForward);
    AddCommandItem(play, cmd::kFastRewind);
    AddCommandItem(play, cmd::kNextFrame, "Ctrl + N");
    AddCommandItem(play, cmd::kPrevFrame, "Ctrl + V");
    play->addSeparator();
    AddCommandItem(play, cmd::kSpeedNormal, "Shift + Z");
    AddCommandItem(play, cmd::kSpeedUp, "Shift + C");
    AddCommandItem(play, cmd::kSpeedDown, "Shift + X");
    AddPlayerMenuItems(play);
    QMenu* capture = sub(p, Tr(strings::kPopupCapture));
    AddCommandItem(capture, cmd::kMarkIn);
    AddCommandItem(capture, cmd::kMarkOut);
    AddCommandItem(capture, cmd::kTvfExport);
    QMenu* audio = sub(p, Tr(strings::kPopupAudio));
    AddCommandItem(audio, cmd::kVolumeUp);
    AddCommandItem(audio, cmd::kVolumeDown);
    AddCommandItem(audio, cmd::kMute);
    p->addSeparator();
    AddCommandItem(p, cmd::kFullScreen);
    AddCommandItem(p, cmd::kMaximise);
    QMenu* aspect = sub(p, Tr(strings::kPopupAspect));
    AddCommandItem(aspect, cmd::kSize640x448);
    AddCommandItem(aspect, cmd::kSize640x544);
    QMenu* split = sub(p, Tr(strings::kPopupSplit));
    AddCommandItem(split, cmd::kSplit1);
    AddCommandItem(split, cmd::kSplit4);
    AddCommandItem(split, cmd::kSplit9);
    AddCommandItem(split, cmd::kSplit16);
    p->addSeparator();
    AddCommandItem(p, cmd::kEventList);
    AddCommandItem(p, cmd::kTimeSearch);
    AddCommandItem(p, cmd::kInterval);
    AddCommandItem(p, cmd::kOptions);
    AddCommandItem(p, cmd::kAbout);
    p->addSeparator();
    AddCommandItem(p, cmd::kExit, "Alt+F4");

    // Popup 1: network mode.
    QMenu* n = popups_[1];
    // Several items here carry the same ids as the player popup under captions of their own, so
    // both menus lead to one handler and one update rule.
    AddMenuItem(n, cmd::kPlayerMode, Tr(strings::kNetPlayer));
    AddMenuItem(n, cmd::kNetViewerMode, Tr(strings::kNetViewer));
    n->addSeparator();
    AddMenuItem(n, cmd::kConnect, Tr(strings::kNetConnect));
    n->addSeparator();
    QMenu* dvr = sub(n, Tr(strings::kNetDvrControl));
    // The camera commands have consecutive ids, so kChannel1 + 3 is the fourth camera. The
    // captions come from the commands' actions, which must exist by now.
    for (int id : {cmd::kChannel1, cmd::kChannel1 + 1, cmd::kChannel1 + 2, cmd::kChannel1 + 3, cmd::kDvrSplit,
                   cmd::kDvrRecord, cmd::kDvrRewind, cmd::kDvrStop, cmd::kDvrPause, cmd::kDvrFastForward,
                   cmd::kDvrPlay, cmd::kDvrMenu, cmd::kDvrUp, cmd::kDvrDown, cmd::kDvrSelect}) {
        AddMenuItem(dvr, id, commands_[id].action->text());
    }
    // The DVR's cameras 5-9 (the keys the protocol has), like 1-4 above: Ctrl + the digit.
    QMenu* more = sub(dvr, Tr(strings::kNetMoreCameras));
    // c runs from 0 to 4 and gives the ids kChannel5 to kChannel5 + 4, for cameras 5 to 9.
    for (int c = 0; c < 5; ++c) AddMenuItem(more, cmd::kChannel5 + c, commands_[cmd::kChannel5 + c].action->text());
    QMenu* netAudio = sub(n, Tr(strings::kNetAudio));
    AddMenuItem(netAudio, cmd::kVolumeUp, Tr(strings::kNetVolumeUp));
    AddMenuItem(netAudio, cmd::kVolumeDown, Tr(strings::kNetVolumeDown));
    AddMenuItem(netAudio, cmd::kMute, Tr(strings::kNetMute));
    QMenu* recording = sub(n, Tr(strings::kNetLocalRecording));
    AddMenuItem(recording, cmd::kStartLocalRecording, Tr(strings::kNetStartRecording));
    AddMenuItem(recording, cmd::kStopLocalRecording, Tr(strings::kNetStopRecording));
    // The live picture into the capture folder, as in the player.
    AddMenuItem(n, cmd::kSnapshot, commands_[cmd::kSnapshot].action->text());
    n->addSeparator();
    AddMenuItem(n, cmd::kAlwaysOnTop, Tr(strings::kNetAlwaysOnTop));
    AddMenuItem(n, cmd::kFullScreen, Tr(strings::kNetFullScreen));
    AddMenuItem(n, cmd::kMaximise, Tr(strings::kNetMaximise));
    QMenu* netAspect = sub(n, Tr(strings::kNetAspect));
    AddMenuItem(netAspect, cmd::kSize640x448, QStringLiteral("640 x 448"));
    AddMenuItem(netAspect, cmd::kSize640x544, QStringLiteral("640 x 544"));
    n->addSeparator();
    AddMenuItem(n, cmd::kNetworkOptions, Tr(strings::kNetOptions));
    AddMenuItem(n, cmd::kAbout, Tr(strings::kNetAbout));
    n->addSeparator();
    AddMenuItem(n, cmd::kExit, Tr(strings::kNetExit));

    // The submenus were connected when they were made; this adds the same refresh to the top-level
    // popups.
    for (QMenu* popup : popups_) {
        connect(popup, &QMenu::aboutToShow, this, [this, popup] { UpdateMenu(popup); });
    }
}

namespace {

// A sub-popup whose every command is disabled is greyed itself rather than opening onto nothing
// that can be chosen.
bool AnyEnabled(QMenu* menu, const std::map<int, CommandStatus>& statuses) {
    // Searches nested menus too and stops at the first usable item. A menu with nothing but
    // separators, or with no items at all, gives false and is greyed.
    for (QAction* item : menu->actions()) {
        if (item->isSeparator()) continue;
        if (item->menu()) {
            if (AnyEnabled(item->menu(), statuses)) return true;
            continue;
        }
        const auto it = statuses.find(item->data().toInt());
        // An id without a known status counts as enabled, because UpdateMenu leaves such an item
        // as it is and it may well be usable.
        if (it == statuses.end() || it->second.enabled) return true;
    }
    return false;
}

}  // namespace

// Every command is evaluated once against a single reading of the state, so the items and the
// greying of submenus cannot disagree. The whole table is needed, not just this menu's ids,
// because AnyEnabled looks into the submenus.
void MainDialog::UpdateMenu(QMenu* menu) {
    const CommandState s = CurrentCommandState();
    std::map<int, CommandStatus> statuses;
    for (const auto& entry : commands_) statuses[entry.first] = EvaluateCommand(entry.first, s);
    for (QAction* item : menu->actions()) {
        if (item->isSeparator()) continue;
        if (item->menu()) {
            item->setEnabled(AnyEnabled(item->menu(), statuses));
            continue;
        }
        // Items whose data holds no number, or an id outside the command table, are skipped and
        // keep the state they were given elsewhere.
        bool ok = false;
        const int id = item->data().toInt(&ok);
        const auto it = ok ? statuses.find(id) : statuses.end();
        if (it == statuses.end()) continue;
        item->setEnabled(it->second.enabled);
        // setChecked does not emit triggered, so bringing the check mark up to date does not run
        // the command.
        if (item->isCheckable()) item->setChecked(it->second.checked);
        if (id == cmd::kConnect) item->setText(liveControl_.ConnectMenuText());
    }
}

// Brings the window's own actions and buttons in line with the rules, as UpdateMenu does for menu
// items. Disabling an action also disables its shortcuts. Not every command has a button, hence
// the null test, and buttons are touched only when their state differs.
void MainDialog::UpdateCommands() {
    const CommandState s = CurrentCommandState();
    for (auto& [id, command] : commands_) {
        const CommandStatus status = EvaluateCommand(id, s);
        command.action->setEnabled(status.enabled);
        if (command.action->isCheckable()) command.action->setChecked(status.checked);
        if (BitmapButton* button = Button(id)) {
            if (button->isEnabled() != status.enabled) button->setEnabled(status.enabled);
            if (id == cmd::kMute && button->GetCheck() != status.checked) button->SetCheck(status.checked);
        }
    }
}

// Gathers what the rules need into a plain struct, so that EvaluateCommand depends on its
// arguments alone. A state that a new rule needs has to be filled in here as well.
CommandState MainDialog::CurrentCommandState() const {
    CommandState s;
    s.sourceOpen = player_.IsSourceOpen();
    s.engineState = player_.GetState();
    s.muted = output_.GetMute();
    s.showTime = output_.Display().GetShowTime();
    s.alwaysOnTop = alwaysOnTop_;
    s.fullScreen = fullScreen_;
    s.videoWidth = videoArea_.width();
    s.videoHeight = videoArea_.height();
    const SourceValues& source = source_;
    s.diskSource = source.diskSource;
    s.markIn = source.markIn;
    s.markOut = source.markOut;
    s.engineMode = output_.GetMode();
    // A running live connection counts only while the output is in network mode.
    s.networkRunning = output_.GetMode() == EngineMode::kNetwork && live_.IsRunning();
    s.loggedIn = live_.IsLoggedIn();
    s.recording = live_.IsRecording();
    return s;
}

QAction* MainDialog::Action(int id) const {
    const auto it = commands_.find(id);
    return it == commands_.end() ? nullptr : it->second.action;
}

// Returns false when the id is unknown, the window is closing, the command is disabled or it has
// no handler; true says that the handler ran, not that it succeeded. The rule is evaluated afresh
// because the action's enabled flag dates from the last update.
bool MainDialog::Execute(int id) {
    const auto it = commands_.find(id);
    if (it == commands_.end() || closing_) return false;
    if (!EvaluateCommand(id, CurrentCommandState()).enabled || !it->second.handler) return false;
    // Copied: a handler may end the dialog, and the table must not be touched after that.
    const std::function<void()> handler = it->second.handler;
    handler();
    // closing_ is tested again from here on because the handler may have closed the window, and
    // then neither the commands nor the display should be touched.
    if (!closing_) UpdateCommands();
    // Without a window manager nobody gives the keyboard back when a dialog closes: the window
    // takes it itself, or its keys stay dead until a click.
    if (!closing_ && isVisible() && !QApplication::activeModalWidget() && QApplication::activeWindow() != this) {
        activateWindow();
    }
    if (!closing_) {
        // These commands change position, direction, speed or volume, which is what the on-screen
        // display reports. Others, such as the snapshot or the options, run without it.
        switch (id) {
        case cmd::kNextFrame: case cmd::kPrevFrame: case cmd::kSeekBack10: case cmd::kSeekForward10:
        case cmd::kSeekBack60: case cmd::kSeekForward60: case cmd::kGoToStart: case cmd::kGoToEnd:
        case cmd::kPlay: case cmd::kPlayReverse: case cmd::kPause: case kTogglePlayPause:
        case cmd::kFastForward: case cmd::kFastRewind: case cmd::kSpeedNormal: case cmd::kSpeedUp:
        case cmd::kSpeedDown: case cmd::kVolumeUp: case cmd::kVolumeDown: case cmd::kMute:
            ShowOsd();
            break;
        default:
            break;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Handlers

// ---------------------------------------------------------------------------------------------
// What the controllers ask of the window

int MainDialog::RunDialog(QDialog& dialog) { return options_.runDialog ? options_.runDialog(dialog) : dialog.exec(); }

// When the owner has set the information hook it receives the text instead, and no box opens;
// otherwise the modal box holds the caller until it is dismissed.
void MainDialog::ShowInformation(const QString& caption, const QString& text) {
    if (options_.information) {
        options_.information(caption, text);
    } else {
        QMessageBox::information(this, caption, text, QMessageBox::Ok);
    }
}

void MainDialog::Refresh() {
    UpdateCommands();
    update();
}

// Clears away the previous source before a controller opens the next one. OpenFile takes the same
// three steps itself, so a change here probably belongs there too.
void MainDialog::BeforeSourceOpen() {
    CloseCurrentSource();
    cameraPages_.BeforeOpen(output_.Display());
    codecWarned_ = false;
}

// Completes an opening that BeforeSourceOpen began. With ringBlocks 0 the slider's range is taken
// from the player; otherwise it spans the ring.
void MainDialog::DiskOpened(uint64_t ringBlocks) {
    cameraPages_.Opened(output_.Display(), player_.Index());
    positionShift_ = 0;  // the disk's slider counts blocks of its ring
    if (ringBlocks == 0) {
        SetPositionRangeFromPlayer();
    } else {
        // The slider works in int, so the count is capped before the cast: 3000000000 blocks
        // become 2147483647 instead of a negative number.
        positionSlider_->SetRange(0, static_cast<int>(std::min<uint64_t>(ringBlocks, 0x7FFFFFFF)), false);
    }
    ShowSourceCaption();
    update();
}

void MainDialog::SetSliderSpan(int64_t blocks) {
    positionSlider_->SetRange(0, static_cast<int>(std::min<int64_t>(blocks, 0x7FFFFFFF)), false);
    positionSlider_->SetPos(0);
}

void MainDialog::PutSliderAt(int64_t block) {
    // The block is clamped while still 64 bits wide, so one beyond the range puts the slider at
    // its end instead of wrapping in the cast.
    positionSlider_->SetPos(
        int(std::clamp<int64_t>(block, positionSlider_->GetRangeMin(), positionSlider_->GetRangeMax())));
}

void MainDialog::Relayout() {
    Layout(0, 720, 480);
    Layout(0, 720, 480);
}

void MainDialog::KeepOnTop(bool on) {
    alwaysOnTop_ = on;
    ApplyStaysOnTop();
}

// Does nothing when no source is open, so it can be called before any opening. Unlike OnClose it
// leaves the status panel alone, since its callers go on to open something else.
void MainDialog::CloseCurrentSource() {
    if (!player_.IsSourceOpen()) return;
    player_.Close();
    output_.StopPlayers();
    positionSlider_->SetRange(0, 0, false);
    SetCaptionText(QStringLiteral("Quillo Viewer"));
    update();
    ShowSourceCaption();
    ShowTitle();
}

// bytes, when given, is the exact file name as the system stores it and is what gets opened;
// otherwise the name is encoded from path. path also serves the error report and the recent list.
// The previous source is closed first, so it is gone even if the new file is refused.
void MainDialog::OpenFile(const QString& path, const std::string& bytes) {
    CloseCurrentSource();
    const std::string name = bytes.empty() ? QFile::encodeName(path).toStdString() : bytes;
    // What cannot be a recording is refused before anything is opened, in quillo's words.
    QString problem = ViewerText(InputProblem(name, true));
    if (problem.isEmpty()) {
        cameraPages_.BeforeOpen(output_.Display());
        codecWarned_ = false;
        // From here an empty problem means success. A file that opens but holds less than one
        // block is closed again, so a refused file does not stay open behind the message.
        if (!player_.OpenSource(name, SourceKind::kFile)) {
            problem = Tr(strings::kCoreCannotBeOpened);
        } else if (player_.GetSize() < kBlockSize) {
            player_.Close();
            problem = ViewerText(kTooShortForRecording);
        }
    }
    // This part runs after a failure too, so that slider, captions and title already match the
    // player's state when the problem is reported.
    SourceValues& source = source_;
    source.path = name;
    source.diskSource = false;
    // A disk's interval is no part of a file: its slider starts at the file's first block.
    source.baseBlock = 0;
    source.intervalEndBlock = 0;
    SetPositionRangeFromPlayer();
    ShowSourceCaption();
    ShowTitle();
    update();
    if (!problem.isEmpty()) {
        ReportOpenProblem(path, problem);
        return;
    }
    // Only a file that really opened gets this far: it clears the last problem, hands its index to
    // the camera pages and enters the recent list.
    openProblem_.clear();
    cameraPages_.Opened(output_.Display(), player_.Index());
    AddRecentFile(path);
}

// The chooseFile hook, when set, replaces the file dialog. An empty path means the choice was
// cancelled, and the current source then stays open.
void MainDialog::OnOpenFile() {
    QString path;
    if (options_.chooseFile) {
        path = options_.chooseFile(this);
    } else {
        // Linux names are case-sensitive: the TVF filter takes both spellings.
        path = QFileDialog::getOpenFileName(this, QString(), OpenFileFolder(),
                                            Tr(strings::kOpenFileFilter));
    }
    if (path.isEmpty()) return;
    OpenFile(path);
}

void MainDialog::OnClose() {
    player_.Close();
    output_.StopPlayers();
    positionSlider_->SetRange(0, 0, false);
    positionSlider_->SetPos(0);
    SetCaptionText(QStringLiteral("Quillo Viewer"));
    ShowTitle();
    // The state is read after Close, so the panel shows the player as it is now and not as it was
    // while playing.
    statusPanel_->SetTexts(StatusText(player_.GetState(), player_.GetSpeed()), QStringLiteral(" "));
    update();
}

// The slider's position is the starting point, not the output's volume, and the result goes to
// both so that they stay together.
void MainDialog::OnVolumeUp() {
    const int v = VolumeUpValue(volumeSlider_->GetPos());
    volumeSlider_->SetPos(v);
    output_.Audio().SetVolume(uint32_t(v));
}

void MainDialog::OnVolumeDown() {
    const int v = VolumeDownValue(volumeSlider_->GetPos());
    volumeSlider_->SetPos(v);
    output_.Audio().SetVolume(uint32_t(v));
}

// The user's mute, not the output's: the output is also muted by the player while a page
// without sound is shown, and that must neither flip the button nor be saved.
void MainDialog::OnMute() {
    output_.SetMute(!output_.GetMute());
    // The button is set from what the output reports after the change rather than flipped on its
    // own, so the two cannot drift apart.
    Button(cmd::kMute)->SetCheck(output_.GetMute());
}

void MainDialog::OnShowTime() { output_.Display().SetShowTime(!output_.Display().GetShowTime()); }

void MainDialog::OnAlwaysOnTop() {
    alwaysOnTop_ = !alwaysOnTop_;
    ApplyStaysOnTop();
}

void MainDialog::OnFullScreen() {
    // The window returns to the rectangle it had when full screen began, whatever size a grip
    // drag or a maximise had given it since the last centring layout.
    if (!fullScreen_) rectBeforeFullScreen_ = geometry();
    // The flag flips only after the rectangle is stored; the other way round, the rectangle would
    // be taken on leaving full screen instead of on entering it.
    fullScreen_ = !fullScreen_;
    Layout(0, 720, 480);
    if (!fullScreen_) {
        // savedRect_ is the fallback when no valid rectangle was stored, and if that is invalid
        // too the window keeps the geometry the layout gave it.
        const QRect back = rectBeforeFullScreen_.isValid() ? rectBeforeFullScreen_ : savedRect_;
        if (back.isValid()) setGeometry(back);
        // Place the controls for the restored size now rather than at the next re-layout tick.
        Layout(0, 720, 480);
        update();
    }
}

// The test keeps the toggle from entering full screen when the window is not in it.
void MainDialog::LeaveFullScreen() {
    if (fullScreen_) OnFullScreen();
}

void MainDialog::OnMaximise() {
    if (!fullScreen_) Maximise();
}

// Choosing a fixed size ends the maximised state, but in full screen the flag is left as it was.
void MainDialog::OnSetVideoSize(int width, int height) {
    if (!fullScreen_) maximised_ = false;
    Layout(1, width, height);
}

void MainDialog::OnSnapshot() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The folder is made before the name is chosen, and both use the same capturePath, so the view
    // has a place to write to.
    CreateCaptureFolder(settings_.capturePath);
    const std::string path = FreeSnapshotPath();
    std::string error;
    const bool done = view_->SaveSnapshot(path, &error);
    // The cursor is restored before the message box opens, or the user would face the box with a
    // wait cursor. Override cursors stack in Qt, so a return added above this line would need its
    // own restore.
    QApplication::restoreOverrideCursor();
    const QString caption = ViewerText(kSnapshotCaption);
    // The box says where the picture went, or why it could not be written there.
    const QString where = QFileInfo(QFile::decodeName(path.c_str())).absoluteFilePath();
    const QString text = done ? ViewerText(kSnapshotDoneText) + where
                              : Tr(strings::kSnapshotFailed).arg(where, ViewerText(error));
    if (options_.information) {
        options_.information(caption, text);
    } else {
        QMessageBox::information(this, caption, text, QMessageBox::Ok);
    }
}

std::string MainDialog::FreeSnapshotPath() const {
    // Two snapshots in one second get the same time in their names: the later ones are numbered.
    const std::string first = SnapshotPathNow(settings_.capturePath);
    std::string path = first;
    // The number goes before the last dot to keep the extension: with shot.ext taken, shot-2.ext
    // is tried, then shot-3.ext. Counting starts at 2 because the unnumbered file is the first.
    const std::string::size_type dot = first.rfind('.');
    for (int n = 2; QFileInfo::exists(QFile::decodeName(path.c_str())) && n < 10000; ++n) {
        path = first.substr(0, dot) + "-" + std::to_string(n) + first.substr(dot);
    }
    return path;
}

void MainDialog::OnAbout() {
    AboutDialog about(this);
    about.exec();
}

// values keeps the state from before the dialog and stays untouched, so the comparisons further
// down can tell what the user really changed. Cancel returns before anything is applied.
void MainDialog::OnOptions() {
    OptionsValues values;
    values.showTime = output_.Display().GetShowTime();
    values.capturePath = QString::fromStdString(settings_.capturePath);
    values.alwaysOnTop = alwaysOnTop_;
    values.repeat = player_.GetRepeat();
    values.timeFormat = QString::fromStdString(output_.Display().GetTimeFormat());
    values.useAccelerated = output_.Display().GetAccelerated();
    values.keepAspect = output_.Display().GetKeepAspect();
    // This text only informs the user why the accelerated display is not drawing; it is not among
    // the values applied after OK.
    values.acceleratedProblem = view_->AcceleratedProblem();
    values.codec = player_.GetCodecType();
    values.language = LoadLanguageChoice(options_.profilePath);
    OptionsDialog options(values, this);
    if (options.exec() != QDialog::Accepted) return;
    // chosen refers into the dialog object, which therefore has to live until the last value is
    // applied.
    const OptionsValues& chosen = options.Values();
    output_.Display().SetShowTime(chosen.showTime);
    alwaysOnTop_ = chosen.alwaysOnTop;
    settings_.capturePath = chosen.capturePath.toStdString();
    player_.SetRepeat(chosen.repeat);
    output_.Display().SetTimeFormat(chosen.timeFormat.toStdString());
    // A choice made here is the user's setting again, whatever the command line said.
    if (chosen.useAccelerated != values.useAccelerated) options_.acceleratedOverride = -1;
    output_.Display().EnableAccelerated(chosen.useAccelerated);
    output_.Display().SetKeepAspect(chosen.keepAspect);
    ApplyStaysOnTop();
    // Most settings above are applied whether they changed or not, but the codec is switched only
    // when a different one was chosen.
    if (chosen.codec != values.codec) ChangeRecordedCodec(chosen.codec);
    // The window's texts are made once; the next start speaks the new language.
    if (chosen.language != values.language) SaveLanguageChoice(options_.profilePath, chosen.language);
}

void MainDialog::OnMinimise() { showMinimized(); }

// Playback and output stop first, then the settings are saved, and the dialog ends last. Execute
// runs this from a copy of the handler and looks at closing_ afterwards.
void MainDialog::OnCloseWindow() {
    player_.Close();
    output_.StopPlayers();
    SaveSettings();
    EndDialog();
}

}  // namespace quillo
