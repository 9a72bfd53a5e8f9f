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

bool IsTransport(int id) {
    switch (id) {
        case cmd::kPlay:
        case cmd::kPlayReverse:
        case cmd::kPause:
        case cmd::kFastForward:
        case cmd::kFastRewind:
        case cmd::kNextFrame:
        case cmd::kPrevFrame:
        case kTogglePlayPause:
        case cmd::kSeekBack10:
        case cmd::kSeekForward10:
        case cmd::kSeekBack60:
        case cmd::kSeekForward60:
        case cmd::kGoToStart:
        case cmd::kGoToEnd:
            return true;
        default:
            return false;
    }
}

QString StripShortcutText(const QString& text) {
    const int tab = text.indexOf(QLatin1Char('\t'));
    return tab < 0 ? text : text.left(tab);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Update rules

bool TvfExportSpanAllowed(const CommandState& s) {
    return s.sourceOpen && s.engineState == kStatePause && s.markOut > s.markIn &&
           s.markOut - s.markIn < kTvfExportSpanLimit;
}

CommandStatus EvaluateCommand(int id, const CommandState& s) {
    CommandStatus status;
    if (NetworkCommandStatus(id, s, &status)) {
        // The live view's rules (NetworkCommands.cpp).
    } else if (IsTransport(id)) {
        status.enabled = s.engineState != kStateReady;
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
                status.checked = s.videoWidth == 640 && s.videoHeight == 448;
                break;
            case cmd::kSize640x544:
                status.checked = s.videoWidth == 640 && s.videoHeight == 544;
                break;
            case cmd::kMarkIn:
            case cmd::kMarkOut:
                status.enabled = s.sourceOpen && s.engineState == kStatePause;
                break;
            case cmd::kTvfExport:
                status.enabled = TvfExportSpanAllowed(s);
                break;
            case cmd::kEventList:
            case cmd::kTimeSearch:
            case cmd::kInterval:
                status.enabled = s.diskSource;
                break;
            default:
                break;
        }
    }
    return status;
}

int VolumeUpValue(int sliderPosition) { return std::min(kVolumeMax, sliderPosition + kVolumeStep); }
int VolumeDownValue(int sliderPosition) { return std::max(kVolumeMin, sliderPosition - kVolumeStep); }

// ---------------------------------------------------------------------------------------------
// Command table

void MainDialog::AddCommand(int id, const QString& text, std::function<void()> handler) {
    auto* action = new QAction(StripShortcutText(text), this);
    action->setData(id);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, [this, id] { Execute(id); });
    addAction(action);
    commands_[id] = Command{action, std::move(handler)};
}

void MainDialog::CreateCommands() {
    PlaybackEngine& e = engine_;
    AddCommand(cmd::kOpenFile, QStringLiteral("&Открыть файл..."), [this] { OnOpenFile(); });
    AddCommand(cmd::kOpenDisk, QStringLiteral("Открыть &диск..."), [this] { OnOpenDisk(); });
    AddCommand(cmd::kAviExport, QStringLiteral("Файл AVI"), [this] { OnAviExport(); });
    AddCommand(cmd::kClose, QStringLiteral("&Закрыть"), [this] { OnClose(); });
    AddCommand(cmd::kShowTime, QStringLiteral("Показ времени"), [this] { OnShowTime(); });
    AddCommand(cmd::kAlwaysOnTop, QStringLiteral("Всегда &сверху"), [this] { OnAlwaysOnTop(); });
    AddCommand(cmd::kPlay, QStringLiteral("&Воспроизвести"), [&e] { e.PlayForward(1.0); });
    AddCommand(cmd::kPlayReverse, QStringLiteral("Обратное воспроизведение"), [&e] { e.PlayReverse(1.0); });
    AddCommand(cmd::kPause, QStringLiteral("&Пауза"), [&e] { e.Pause(); });
    AddCommand(cmd::kFastForward, QStringLiteral("Перемотка вперед"), [&e] { e.FastForward(); });
    AddCommand(cmd::kFastRewind, QStringLiteral("Перемотка назад"), [&e] { e.FastReverse(); });
    AddCommand(cmd::kNextFrame, QStringLiteral("&Следующий кадр"), [&e] { e.StepForward(); });
    AddCommand(cmd::kPrevFrame, QStringLiteral("&Предыдущий кадр"), [&e] { e.StepBackward(); });
    AddCommand(cmd::kSpeedNormal, QStringLiteral("Нормально"), [&e] { e.SetSpeed(1.0); });
    AddCommand(cmd::kSpeedUp, QStringLiteral("Ускорить"), [&e] { e.SetSpeed(e.GetSpeed() + 0.1); });
    AddCommand(cmd::kSpeedDown, QStringLiteral("Замедлить"), [&e] { e.SetSpeed(e.GetSpeed() - 0.1); });
    AddCommand(cmd::kMarkIn, QStringLiteral("Начало"), [this] { OnMark(true); });
    AddCommand(cmd::kMarkOut, QStringLiteral("Конец"), [this] { OnMark(false); });
    AddCommand(cmd::kTvfExport, QStringLiteral("&Экспорт"), [this] { OnTvfExport(); });
    AddCommand(cmd::kVolumeUp, QStringLiteral("Громче"), [this] { OnVolumeUp(); });
    AddCommand(cmd::kVolumeDown, QStringLiteral("Тише"), [this] { OnVolumeDown(); });
    AddCommand(cmd::kMute, QStringLiteral("&Громкость вкл/выкл"), [this] { OnMute(); });
    AddCommand(cmd::kFullScreen, QStringLiteral("Полный экран"), [this] { OnFullScreen(); });
    AddCommand(cmd::kMaximise, QStringLiteral("&Больше"), [this] { OnMaximise(); });
    AddCommand(cmd::kSize640x448, QStringLiteral("640 x 448"), [this] { OnSetVideoSize(640, 448); });
    AddCommand(cmd::kSize640x544, QStringLiteral("640 x 544"), [this] { OnSetVideoSize(640, 544); });
    AddCommand(cmd::kSplit1, QStringLiteral("1 окно"), [&e] { e.Display().SetLayout(1, -1); });
    AddCommand(cmd::kSplit4, QStringLiteral("4 окна"), [&e] { e.Display().SetLayout(4, -1); });
    // Refused by the display while four channels are configured.
    AddCommand(cmd::kSplit9, QStringLiteral("9 окон"), [&e] { e.Display().SetLayout(9, -1); });
    AddCommand(cmd::kEventList, QStringLiteral("Список событий"), [this] { OnEventList(); });
    AddCommand(cmd::kTimeSearch, QStringLiteral("Поиск по времени"), [this] { OnTimeSearch(); });
    AddCommand(cmd::kInterval, QStringLiteral("Установка интервала"), [this] { OnInterval(); });
    AddCommand(cmd::kOptions, QStringLiteral("Опции.."), [this] { OnOptions(); });
    AddCommand(cmd::kAbout, QStringLiteral("О программе Quillo Viewer"), [this] { OnAbout(); });
    AddCommand(cmd::kExit, QStringLiteral("Выход"), [this] { CloseSequence(); });
    AddCommand(cmd::kSnapshot, QStringLiteral("Захват"), [this] { OnSnapshot(); });
    AddCommand(cmd::kMinimise, QStringLiteral("Меньше"), [this] { OnMinimise(); });
    AddCommand(cmd::kCloseWindow, QStringLiteral("Закрыть"), [this] { OnCloseWindow(); });
    AddCommand(cmd::kAppButton, QStringLiteral("Quillo Viewer"), [this] { OnCloseWindow(); });
    AddCommand(kTogglePlayPause, QStringLiteral("Воспроизведение/пауза"), [this] { OnTogglePlayPause(); });

    // The live view's commands; their handlers and rules are in NetworkCommands.cpp.
    AddCommand(cmd::kPlayerMode, QStringLiteral("Player"), nullptr);
    AddCommand(cmd::kNetViewerMode, QStringLiteral("NetViewer"), nullptr);
    AddCommand(cmd::kConnect, QStringLiteral("&Connect..."), nullptr);
    AddCommand(cmd::kStartLocalRecording, QStringLiteral("Start Local Recording"), nullptr);
    AddCommand(cmd::kStopLocalRecording, QStringLiteral("Stop Local Recording"), nullptr);
    AddCommand(cmd::kNetworkOptions, QStringLiteral("O&ptions..."), nullptr);
    const struct {
        int id;
        const char* text;
    } dvrKeys[] = {
        {cmd::kChannel1, "Channel 1"}, {cmd::kChannel1 + 1, "Channel 2"}, {cmd::kChannel1 + 2, "Channel 3"},
        {cmd::kChannel1 + 3, "Channel 4"}, {cmd::kDvrSplit, "Split 4"}, {cmd::kDvrRecord, "Record"},
        {cmd::kDvrRewind, "Rewind"}, {cmd::kDvrStop, "Stop"}, {cmd::kDvrPause, "Pause"},
        {cmd::kDvrFastForward, "Fast Forward"}, {cmd::kDvrPlay, "Play"}, {cmd::kDvrMenu, "Menu"},
        {cmd::kDvrUp, "Up"}, {cmd::kDvrDown, "Down"}, {cmd::kDvrSelect, "Select"},
        {cmd::kChannel5, "Channel 5"}, {cmd::kChannel5 + 1, "Channel 6"}, {cmd::kChannel5 + 2, "Channel 7"},
        {cmd::kChannel5 + 3, "Channel 8"}, {cmd::kChannel5 + 4, "Channel 9"}, {cmd::kSequence, "Sequence"},
        {cmd::kNetSplit4, "Split 4"},
    };
    for (const auto& key : dvrKeys) AddCommand(key.id, QString::fromLatin1(key.text), nullptr);
    CreateNetworkCommands();

    for (int id : {cmd::kMute, cmd::kShowTime, cmd::kAlwaysOnTop, cmd::kFullScreen, cmd::kSize640x448,
                   cmd::kSize640x544}) {
        commands_[id].action->setCheckable(true);
    }

    // The accelerators, and the keys a player is expected to have.
    const auto keys = [this](int id, std::initializer_list<QKeySequence> sequences) {
        commands_[id].action->setShortcuts(QList<QKeySequence>(sequences));
    };
    keys(cmd::kAbout, {QKeySequence(Qt::Key_F1)});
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

QAction* MainDialog::AddMenuItem(QMenu* menu, int id, const QString& text) {
    auto* item = menu->addAction(WithPlayerKeys(id, text));
    item->setData(id);
    const auto it = commands_.find(id);
    if (it != commands_.end() && it->second.action->isCheckable()) item->setCheckable(true);
    connect(item, &QAction::triggered, this, [this, id] { Execute(id); });
    return item;
}

QAction* MainDialog::AddCommandItem(QMenu* menu, int id, const char* shortcut) {
    QString text = commands_.at(id).action->text();
    if (shortcut) text += QLatin1Char('\t') + QString::fromUtf8(shortcut);
    return AddMenuItem(menu, id, text);
}

void MainDialog::CreateMenu() {
    menu_ = new QMenu(this);
    const char* const titles[7] = {"Viewer(Play9ch)", "Viewer(Net)",        "Viewer(Play4ch)", "Player(4ch)",
                                   "Player(9ch)",     "Просмотр(Сеть)", "Viewer(Play16ch)"};
    for (const char* title : titles) {
        QMenu* popup = menu_->addMenu(QString::fromUtf8(title));
        popups_.push_back(popup);
    }
    const auto sub = [this](QMenu* parent, const QString& title) {
        QMenu* menu = parent->addMenu(title);
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateMenu(menu); });
        return menu;
    };

    // Popup 4: player mode.
    QMenu* p = popups_[4];
    AddCommandItem(p, cmd::kOpenFile, "F2");
    AddCommandItem(p, cmd::kOpenDisk);
    CreateRecentMenu(p);
    AddCommandItem(sub(p, QStringLiteral("&Экспорт")), cmd::kAviExport);
    AddCommandItem(p, cmd::kClose, "F4");
    p->addSeparator();
    AddCommandItem(p, cmd::kShowTime);
    AddCommandItem(p, cmd::kAlwaysOnTop);
    p->addSeparator();
    QMenu* play = sub(p, QStringLiteral("Воспроизведение"));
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
    QMenu* capture = sub(p, QStringLiteral("Захват видео"));
    AddCommandItem(capture, cmd::kMarkIn);
    AddCommandItem(capture, cmd::kMarkOut);
    AddCommandItem(capture, cmd::kTvfExport);
    QMenu* audio = sub(p, QStringLiteral("&Аудио"));
    AddCommandItem(audio, cmd::kVolumeUp);
    AddCommandItem(audio, cmd::kVolumeDown);
    AddCommandItem(audio, cmd::kMute);
    p->addSeparator();
    AddCommandItem(p, cmd::kFullScreen);
    AddCommandItem(p, cmd::kMaximise);
    QMenu* aspect = sub(p, QStringLiteral("Соотношение сторон"));
    AddCommandItem(aspect, cmd::kSize640x448);
    AddCommandItem(aspect, cmd::kSize640x544);
    QMenu* split = sub(p, QStringLiteral("Режим"));
    AddCommandItem(split, cmd::kSplit1);
    AddCommandItem(split, cmd::kSplit4);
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
    AddMenuItem(n, cmd::kPlayerMode, QStringLiteral("Player"));
    AddMenuItem(n, cmd::kNetViewerMode, QStringLiteral("NetViewer"));
    n->addSeparator();
    AddMenuItem(n, cmd::kConnect, QStringLiteral("&Connect..."));
    n->addSeparator();
    QMenu* dvr = sub(n, QStringLiteral("Dvr Control"));
    for (int id : {cmd::kChannel1, cmd::kChannel1 + 1, cmd::kChannel1 + 2, cmd::kChannel1 + 3, cmd::kDvrSplit,
                   cmd::kDvrRecord, cmd::kDvrRewind, cmd::kDvrStop, cmd::kDvrPause, cmd::kDvrFastForward,
                   cmd::kDvrPlay, cmd::kDvrMenu, cmd::kDvrUp, cmd::kDvrDown, cmd::kDvrSelect}) {
        AddMenuItem(dvr, id, commands_[id].action->text());
    }
    QMenu* netAudio = sub(n, QStringLiteral("&Audio"));
    AddMenuItem(netAudio, cmd::kVolumeUp, QStringLiteral("Volume &Up"));
    AddMenuItem(netAudio, cmd::kVolumeDown, QStringLiteral("Volume &Down"));
    AddMenuItem(netAudio, cmd::kMute, QStringLiteral("&Mute On/Off"));
    QMenu* recording = sub(n, QStringLiteral("Local Recording"));
    AddMenuItem(recording, cmd::kStartLocalRecording, QStringLiteral("Start Local Recording"));
    AddMenuItem(recording, cmd::kStopLocalRecording, QStringLiteral("Stop Local Recording"));
    n->addSeparator();
    AddMenuItem(n, cmd::kAlwaysOnTop, QStringLiteral("Always &On Top"));
    AddMenuItem(n, cmd::kFullScreen, QStringLiteral("Full S&creen"));
    AddMenuItem(n, cmd::kMaximise, QStringLiteral("&Maximize"));
    QMenu* netAspect = sub(n, QStringLiteral("As&pect Ratio"));
    AddMenuItem(netAspect, cmd::kSize640x448, QStringLiteral("640 x 448"));
    AddMenuItem(netAspect, cmd::kSize640x544, QStringLiteral("640 x 544"));
    n->addSeparator();
    AddMenuItem(n, cmd::kNetworkOptions, QStringLiteral("O&ptions..."));
    AddMenuItem(n, cmd::kAbout, QStringLiteral("&About Viewer\tF1"));
    n->addSeparator();
    AddMenuItem(n, cmd::kExit, QStringLiteral("E&xit\tAlt+F4"));

    for (QMenu* popup : popups_) {
        connect(popup, &QMenu::aboutToShow, this, [this, popup] { UpdateMenu(popup); });
    }
}

namespace {

// A sub-popup whose every command is disabled is greyed itself rather than opening onto nothing
// that can be chosen.
bool AnyEnabled(QMenu* menu, const std::map<int, CommandStatus>& statuses) {
    for (QAction* item : menu->actions()) {
        if (item->isSeparator()) continue;
        if (item->menu()) {
            if (AnyEnabled(item->menu(), statuses)) return true;
            continue;
        }
        const auto it = statuses.find(item->data().toInt());
        if (it == statuses.end() || it->second.enabled) return true;
    }
    return false;
}

}  // namespace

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
        bool ok = false;
        const int id = item->data().toInt(&ok);
        const auto it = ok ? statuses.find(id) : statuses.end();
        if (it == statuses.end()) continue;
        item->setEnabled(it->second.enabled);
        if (item->isCheckable()) item->setChecked(it->second.checked);
        if (id == cmd::kConnect) item->setText(ConnectMenuText());
    }
}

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

CommandState MainDialog::CurrentCommandState() const {
    CommandState s;
    s.sourceOpen = engine_.IsSourceOpen();
    s.engineState = engine_.GetState();
    s.muted = engine_.GetMute();
    s.showTime = engine_.Display().GetShowTime();
    s.alwaysOnTop = alwaysOnTop_;
    s.fullScreen = fullScreen_;
    s.videoWidth = videoArea_.width();
    s.videoHeight = videoArea_.height();
    const SourceValues& source = source_;
    s.diskSource = source.diskSource;
    s.markIn = source.markIn;
    s.markOut = source.markOut;
    s.engineMode = engine_.GetMode();
    s.networkRunning = engine_.GetMode() == kModeNetwork && engine_.IsRunning();
    s.loggedIn = engine_.IsLoggedIn();
    s.recording = engine_.IsRecording();
    return s;
}

QAction* MainDialog::Action(int id) const {
    const auto it = commands_.find(id);
    return it == commands_.end() ? nullptr : it->second.action;
}

bool MainDialog::Execute(int id) {
    const auto it = commands_.find(id);
    if (it == commands_.end() || closing_) return false;
    if (!EvaluateCommand(id, CurrentCommandState()).enabled || !it->second.handler) return false;
    // Copied: a handler may end the dialog, and the table must not be touched after that.
    const std::function<void()> handler = it->second.handler;
    handler();
    if (!closing_) UpdateCommands();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Handlers

void MainDialog::CloseCurrentSource() {
    if (!engine_.IsSourceOpen()) return;
    engine_.Close();
    engine_.Shutdown();
    positionSlider_->SetRange(0, 0, false);
    SetCaptionText(QStringLiteral("Quillo Viewer"));
    update();
    ShowSourceCaption();
    ShowTitle();
}

void MainDialog::OpenFile(const QString& path, const std::string& bytes) {
    CloseCurrentSource();
    const std::string name = bytes.empty() ? QFile::encodeName(path).toStdString() : bytes;
    // What cannot be a recording is refused before anything is opened, in quillo's words.
    QString problem = QString::fromStdString(InputProblem(name, true));
    if (problem.isEmpty()) {
        if (!engine_.OpenSource(name, 0)) {
            problem = QStringLiteral("cannot be opened");
        } else if (engine_.GetSize() < kBlockSize) {
            engine_.Close();
            problem = QString::fromLatin1(kTooShortForRecording);
        }
    }
    SourceValues& source = source_;
    source.path = name;
    source.diskSource = false;
    // A disk's interval is no part of a file: its slider starts at the file's first block.
    source.baseBlock = 0;
    source.intervalEndBlock = 0;
    SetPositionRangeFromEngine();
    ShowSourceCaption();
    ShowTitle();
    update();
    if (!problem.isEmpty()) {
        ReportOpenProblem(path, problem);
        return;
    }
    openProblem_.clear();
    AddRecentFile(path);
}

void MainDialog::OnOpenFile() {
    QString path;
    if (options_.chooseFile) {
        path = options_.chooseFile(this);
    } else {
        // Linux names are case-sensitive: the TVF filter takes both spellings.
        path = QFileDialog::getOpenFileName(this, QString(), QString(),
                                            QStringLiteral("All Files (*);;TVF File Format (*.TVF *.tvf)"));
    }
    if (path.isEmpty()) return;
    OpenFile(path);
}

void MainDialog::OnClose() {
    engine_.Close();
    engine_.Shutdown();
    positionSlider_->SetRange(0, 0, false);
    positionSlider_->SetPos(0);
    SetCaptionText(QStringLiteral("Quillo Viewer"));
    ShowTitle();
    statusPanel_->SetTexts(StatusText(engine_.GetState(), engine_.GetSpeed()), QStringLiteral(" "));
    update();
}

void MainDialog::OnVolumeUp() {
    const int v = VolumeUpValue(volumeSlider_->GetPos());
    volumeSlider_->SetPos(v);
    engine_.Audio().SetVolume(uint32_t(v));
}

void MainDialog::OnVolumeDown() {
    const int v = VolumeDownValue(volumeSlider_->GetPos());
    volumeSlider_->SetPos(v);
    engine_.Audio().SetVolume(uint32_t(v));
}

// The user's mute, not the output's: the output is also muted by the engine while a page
// without sound is shown, and that must neither flip the button nor be saved.
void MainDialog::OnMute() {
    engine_.SetMute(!engine_.GetMute());
    Button(cmd::kMute)->SetCheck(engine_.GetMute());
}

void MainDialog::OnShowTime() { engine_.Display().SetShowTime(!engine_.Display().GetShowTime()); }

void MainDialog::OnAlwaysOnTop() {
    alwaysOnTop_ = !alwaysOnTop_;
    ApplyStaysOnTop();
}

void MainDialog::OnFullScreen() {
    // The window returns to the rectangle it had when full screen began, whatever size a grip
    // drag or a maximise had given it since the last centring layout.
    if (!fullScreen_) rectBeforeFullScreen_ = geometry();
    fullScreen_ = !fullScreen_;
    Layout(0, 720, 480);
    if (!fullScreen_) {
        const QRect back = rectBeforeFullScreen_.isValid() ? rectBeforeFullScreen_ : savedRect_;
        if (back.isValid()) setGeometry(back);
        // Place the controls for the restored size now rather than at the next re-layout tick.
        Layout(0, 720, 480);
        update();
    }
}

void MainDialog::LeaveFullScreen() {
    if (fullScreen_) OnFullScreen();
}

void MainDialog::OnMaximise() {
    if (!fullScreen_) Maximise();
}

void MainDialog::OnSetVideoSize(int width, int height) {
    if (!fullScreen_) maximised_ = false;
    Layout(1, width, height);
}

void MainDialog::OnSnapshot() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    CreateCaptureFolder(settings_.capturePath);
    const std::string path = SnapshotPathNow(settings_.capturePath);
    const bool done = view_->SaveSnapshot(path);
    QApplication::restoreOverrideCursor();
    if (!done) return;
    const QString caption = QString::fromLatin1(kSnapshotCaption);
    const QString text = QString::fromLatin1(kSnapshotDoneText);
    if (options_.information) {
        options_.information(caption, text);
    } else {
        QMessageBox::information(this, caption, text, QMessageBox::Ok);
    }
}

void MainDialog::OnAbout() {
    AboutDialog about(this);
    about.exec();
}

void MainDialog::OnOptions() {
    OptionsValues values;
    values.showTime = engine_.Display().GetShowTime();
    values.capturePath = QString::fromStdString(settings_.capturePath);
    values.alwaysOnTop = alwaysOnTop_;
    values.repeat = engine_.GetRepeat();
    values.timeFormat = QString::fromStdString(engine_.Display().GetTimeFormat());
    values.useDirectDraw = engine_.Display().GetDirectDraw();
    values.codec = engine_.GetCodecType();
    OptionsDialog options(values, this);
    if (options.exec() != QDialog::Accepted) return;
    const OptionsValues& chosen = options.Values();
    engine_.Display().SetShowTime(chosen.showTime);
    alwaysOnTop_ = chosen.alwaysOnTop;
    settings_.capturePath = chosen.capturePath.toStdString();
    engine_.SetRepeat(chosen.repeat);
    engine_.Display().SetTimeFormat(chosen.timeFormat.toStdString());
    // A choice made here is the user's setting again, whatever the command line said.
    if (chosen.useDirectDraw != values.useDirectDraw) options_.directDrawOverride = -1;
    engine_.Display().EnableDirectDraw(chosen.useDirectDraw);
    ApplyStaysOnTop();
    if (chosen.codec != values.codec) ChangeRecordedCodec(chosen.codec);
}

void MainDialog::OnMinimise() { showMinimized(); }

void MainDialog::OnCloseWindow() {
    engine_.Close();
    engine_.Shutdown();
    SaveSettings();
    EndDialog();
}

void MainDialog::OnAviExport() {
    AviExportDialog dialog(this);
    dialog.exec();
}

void MainDialog::OnTvfExport() {
    // One dialog for the window's lifetime: it keeps its name and may copy
    // while the player goes on.
    if (!tvfExport_) {
        tvfExport_ = std::make_unique<TvfExportDialog>(
            [this] {
                const SourceValues& v = source_;
                // The marks are the player's positions: on a disk, positions of its ring view.
                const RingView ring = v.diskSource ? PlaybackRing(CurrentDiskInfo()) : RingView{};
                return TvfExportSource{v.path, v.diskSource, v.markIn, v.markOut, ring.firstByte, ring.ringBytes};
            },
            this);
        tvfExport_->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }
    tvfExport_->show();
    tvfExport_->raise();
    tvfExport_->activateWindow();
}

void MainDialog::OnMark(bool in) {
    SourceValues& source = source_;
    (in ? source.markIn : source.markOut) = engine_.GetPosition();
}

void MainDialog::OnTogglePlayPause() {
    const int s = engine_.GetState();
    if (s == kStatePlay || s == kStatePlayReverse) {
        engine_.Pause();
    } else {
        engine_.PlayForward(1.0);
    }
}

}  // namespace quillo
