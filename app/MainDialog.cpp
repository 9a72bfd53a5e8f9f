#include "app/ExportDialogs.h"
#include "res/strings_main.h"
#include "app/Language.h"
#include "app/ViewerOptions.h"
#include "app/MainDialog.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QFont>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "app/BuildConfig.h"
#include "app/MessageBoxSink.h"
#include "app/VideoView.h"
#include "controls/BitmapButton.h"
#include "controls/BitmapSlider.h"
#include "controls/Resources.h"
#include "controls/Statics.h"

namespace quillo {

namespace {

// How often OnRelayoutTimer looks for a pending size change, so a run of resizes costs at most one
// layout per tick.
constexpr int kRelayoutIntervalMs = 1000;
constexpr int kStatusIntervalMs = 300;
// How often buttons follow their update rules between menu openings.
constexpr int kIdleIntervalMs = 250;


}  // namespace

MainDialog::MainDialog(MainDialogOptions options, QWidget* parent)
    : SkinnedDialog(parent), options_(std::move(options)) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setObjectName(QStringLiteral("MainDialog"));
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(9);
    setFont(font);
    setWindowIcon(AppIcon());
    setMouseTracking(true);
    if (options_.profilePath.empty()) options_.profilePath = DefaultProfilePath();
    // What the players and the output report is the user's to see, as a box.
    const StatusReport report = ShowReportedStatus();
    output_.SetStatusReport(report);
    player_.SetStatusReport(report);
    CreateControls();
    CreateCommands();
    CreateMenu();
}

MainDialog::~MainDialog() {
    relayoutTimer_.stop();
    statusTimer_.stop();
    idleTimer_.stop();
    live_.SetNotifyCallback(nullptr);
    player_.Close();
    output_.StopPlayers();
    // The view holds a reference to the output's display, which goes with the members; children
    // would only be deleted after that by the widget base.
    delete view_;
    view_ = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Controls

void MainDialog::CreateControls() {
    CreateButtons();
    CreateSliders();
    statusPanel_ = new StatusPanel(this);
    statusPanel_->setObjectName(QStringLiteral("status"));
    statusPanel_->setGeometry(13, 226, 492, 17);
    caption_ = new TransparentStatic(this);
    caption_->setObjectName(QStringLiteral("caption"));
    caption_->setGeometry(44, 4, 400, 20);
    // The skin is dark: the caption needs a light grey to be read.
    caption_->SetTextColor(QColor(0xc8, 0xc8, 0xc8));
    // The caption is part of the free area: presses on it drag the window.
    caption_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MainDialog::CreateButtons() {
    for (int i = 0; i < kButtonCount; ++i) {
        const ButtonSpec& spec = kButtonTable[i];
        // Mute is the one button that keeps an on or off state; the others just fire.
        const ButtonKind kind = spec.id == cmd::kMute ? ButtonKind::CheckBox : ButtonKind::Push;
        auto* button = new BitmapButton(spec.id, this, kind);
        button->setObjectName(QStringLiteral("button%1").arg(spec.id));
        // The player's keys belong to the window, not to whichever button was clicked last.
        button->setFocusPolicy(Qt::NoFocus);
        // Hidden until Layout shows the buttons that its plan marks as visible.
        button->hide();
        buttons_[spec.id] = button;
        // Left out of the Clicked connection below, so a single click does nothing; eventFilter
        // runs the command on a double-click.
        if (spec.id == cmd::kAppButton) {
            // The application button acts on a double-click only.
            button->installEventFilter(this);
            continue;
        }
        connect(button, &BitmapButton::Clicked, this, [this](int id) { Execute(id); });
    }
}

void MainDialog::CreateSliders() {
    positionSlider_ = new BitmapSlider(ctl::kPositionSlider, this);
    positionSlider_->setObjectName(QStringLiteral("position"));
    volumeSlider_ = new BitmapSlider(ctl::kVolumeSlider, this);
    volumeSlider_->setObjectName(QStringLiteral("volume"));
    // The wheel and the pointer over the sliders are the main window's (seek, volume, time).
    positionSlider_->setMouseTracking(true);
    for (BitmapSlider* slider : {positionSlider_, volumeSlider_}) {
        slider->setFocusPolicy(Qt::NoFocus);
        slider->installEventFilter(this);
        // Queued, so the handlers run from the event loop after the slider has finished its own
        // event, and a seek does not start in the middle of it.
        connect(slider, &BitmapSlider::PositionChanging, this, &MainDialog::OnSliderMoving, Qt::QueuedConnection);
        connect(slider, &BitmapSlider::PositionChanged, this, &MainDialog::OnSliderMoved, Qt::QueuedConnection);
    }
}

// Returns null for an id that is not in the button table; Control passes that on, and Layout skips
// such entries.
BitmapButton* MainDialog::Button(int id) const {
    const auto it = buttons_.find(id);
    return it == buttons_.end() ? nullptr : it->second;
}

QWidget* MainDialog::Control(int id) const {
    switch (id) {
        case ctl::kVolumeSlider:
            return volumeSlider_;
        case ctl::kPositionSlider:
            return positionSlider_;
        case ctl::kStatusPanel:
            return statusPanel_;
        case ctl::kCaption:
            return caption_;
        default:
            return Button(id);
    }
}

// ---------------------------------------------------------------------------------------------
// Start-up

void MainDialog::OpenSourceFromCommandLine(const QString& commandLine, const std::string& bytes) {
    // Only remembers the file. OnInitDialog opens it at its end, when the engine, view and sliders
    // are ready.
    if (commandLine.isEmpty()) return;
    commandLineFile_ = CommandLineFile(commandLine);
    // The bytes stand for the name only when nothing was taken off it (quotes, length).
    if (commandLineFile_ == commandLine) commandLineBytes_ = bytes;
}

bool MainDialog::OnInitDialog() {
    if (initialised_) return true;
    initialised_ = true;

    setAcceptDrops(true);
    SetDragByClient(true);
    SetBackgroundBitmap(res::kSkin);

    for (int i = 0; i < kButtonCount; ++i) {
        const ButtonSpec& spec = kButtonTable[i];
        BitmapButton* button = buttons_[spec.id];
        button->SetBitmap(spec.bitmap, false, 0, spec.frames == 5);
        if (spec.tooltip) button->SetTooltip(Tr(spec.tooltip));
    }
    buttons_[cmd::kSplit9]->hide();

    positionSlider_->SetRemeasureWidth(true);
    positionSlider_->SetChannelBitmaps(res::kPositionTrack, res::kPositionTrackActive, false);
    positionSlider_->SetThumbBitmaps(res::kPositionThumb, res::kPositionThumbActive, true, kMagenta);
    positionSlider_->update();
    volumeSlider_->SetChannelBitmaps(res::kVolumeTrack, res::kVolumeTrackActive, true, kMagenta);
    volumeSlider_->SetThumbBitmaps(res::kVolumeThumb, res::kVolumeThumbActive, true, kMagenta);
    volumeSlider_->SetMargins(4, 1, 4, 0);
    volumeSlider_->SetRange(kVolumeMin, kVolumeMax);
    volumeSlider_->SetTooltip(Tr(strings::kVolumeTip));
    positionSlider_->SetRange(0, 0);

    setWindowTitle(QStringLiteral("Quillo Viewer"));
    UpdateCommands();

    statusPanel_->SetStripBitmap(res::kStatusStrip);

    int videoFormat = CodecTypeFromName(config::kVideoFormat);
    if (videoFormat < 0) {
        if (options_.information) options_.information(QString(), Tr(strings::kUnknownVideoFormat));
        videoFormat = 0;
    }
    int audioFormat = AudioDecoder::FindFormat(config::kAudioFormat);
    if (audioFormat == 0) {
        if (options_.information) options_.information(QString(), Tr(strings::kUnknownAudioFormat));
        audioFormat = 0;
    }

    output_.Configure(Rect{0, 0, videoArea_.width(), videoArea_.height()}, audioFormat, config::kSampleRate,
                      config::kChannels);
    player_.Configure(videoFormat, audioFormat, config::kSampleRate, config::kAudioChannels);
    live_.Configure(audioFormat, config::kSampleRate);
    // Live pictures arrive in the network codec and are recorded in the configured one.
    recorder_.Init(kCodecZKD, videoFormat, output_.GetSplit());
    live_.AttachRecorder(&recorder_);
    const int codec = options_.codecOverride >= 0 ? options_.codecOverride : LoadCodecChoice();
    if (codec >= 0 && codec != videoFormat) player_.SetRecordedCodec(codec);
    view_ = new VideoView(output_.Display(), this);
    view_->setObjectName(QStringLiteral("video"));
    view_->installEventFilter(this);
    view_->setGeometry(kDisplayOrigin.x(), kDisplayOrigin.y(), videoArea_.width(), videoArea_.height());
    view_->show();
    osd_ = new OsdOverlay(view_);
    liveOverlay_ = new LiveOverlay(view_);
    // Queued: the handler may call straight back into the view.
    connect(view_, &VideoView::layoutToggled, this, [this] { OnLayoutToggled(); }, Qt::QueuedConnection);
    // Said once over the picture; Options says it again beside the choice.
    connect(view_, &VideoView::acceleratedUnavailable, this, [this](const QString& reason) {
        osd_->Flash([reason] { return reason.split(QLatin1Char('\n')); }, kAcceleratedNoticeMs);
    });
    // The session's and the recorder's notifications come from their threads; they are handled
    // on this one.
    live_.SetNotifyCallback([this](LiveNotification message) {
        QMetaObject::invokeMethod(this, [this, message] { liveControl_.OnNotification(message); }, Qt::QueuedConnection);
    });
    output_.Display().SetLogo(DisplayWindow::kDefaultLogoId);
    output_.Display().SetOsdFont(16, 0, 500, false, "Verdana");
    output_.Display().SetTextColor(0x80FFFF);
    output_.Display().SetOutlineColor(0);

    LoadSettings();
    // Wanted from the start, the accelerated view is there before the window is first shown.
    view_->PrepareAccelerated();
    volumeSlider_->SetPos(int(output_.Audio().GetVolume()));

    SetCaptionText(QStringLiteral("Quillo Viewer"));
    SetCornerSize(12, 12);
    Layout(1, videoArea_.width(), videoArea_.height());

    connect(&relayoutTimer_, &QTimer::timeout, this, &MainDialog::OnRelayoutTimer);
    connect(&statusTimer_, &QTimer::timeout, this, &MainDialog::OnStatusTimer);
    connect(&idleTimer_, &QTimer::timeout, this, &MainDialog::UpdateCommands);
    relayoutTimer_.start(kRelayoutIntervalMs);
    statusTimer_.start(kStatusIntervalMs);
    idleTimer_.start(kIdleIntervalMs);

    output_.SetMode(EngineMode::kPlayer, -1);
    statusPanel_->SetPanelKind(StatusPanel::kPlayerPanel);
    SetCaptionText(QStringLiteral("Quillo Viewer"));
    output_.Display().SetLayout(4, 0);

    Layout(0, 720, 480);
    Layout(0, 720, 480);

    if (!commandLineFile_.isEmpty()) {
        // Like Open File, and with the same report when the file cannot be played: later exports
        // read the source path, and a disk flag left over would keep the disk commands enabled.
        OpenFile(commandLineFile_, commandLineBytes_);
    }
    liveControl_.StartCommandLineConnect();
    UpdateCommands();
    return true;
}

int MainDialog::Run() {
    OnInitDialog();
    show();
    raise();
    activateWindow();
    // A local loop makes the window behave modally. EndDialog calls done, whose finished signal
    // ends the loop.
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    loop.exec();
    return result();
}

// ---------------------------------------------------------------------------------------------
// Settings

void MainDialog::LoadSettings() {
    LoadSettingsFile(options_.profilePath, settings_);
    alwaysOnTop_ = settings_.alwaysOnTop != 0;
    output_.Display().SetShowTime(settings_.showTime != 0);
    videoArea_ = QRect(0, 0, settings_.videoWidth, settings_.videoHeight);
    player_.SetRepeat(settings_.repeat != 0);
    output_.Display().SetTimeFormat(settings_.timeFormat);
    output_.Audio().SetVolume(uint32_t(settings_.volume));
    output_.SetMute(settings_.mute != 0);
    output_.Display().EnableAccelerated(options_.acceleratedOverride >= 0 ? options_.acceleratedOverride != 0
                                                                         : settings_.useDDraw != 0);
    output_.Display().SetKeepAspect(LoadKeepAspect(options_.profilePath));
    live_.SetAutoReconnection(settings_.autoReconnection != 0);
    live_.SetTimeout(TimeoutSecondsToMs(settings_.timeoutSeconds));
    // The addresses, ports and names stay in settings_: the connect command and the network
    // options read and write them there.
    LoadRecentFiles();
}

void MainDialog::SaveSettings() {
    settings_.alwaysOnTop = alwaysOnTop_ ? 1 : 0;
    settings_.showTime = output_.Display().GetShowTime() ? 1 : 0;
    settings_.videoWidth = videoArea_.width();
    settings_.videoHeight = videoArea_.height();
    settings_.repeat = player_.GetRepeat() ? 1 : 0;
    settings_.timeFormat = output_.Display().GetTimeFormat();
    settings_.volume = int(output_.Audio().GetVolume() & 0xFFFF);
    settings_.mute = output_.GetMute() ? 1 : 0;
    // A --gl or --no-gl of this run is not the user's setting.
    if (options_.acceleratedOverride < 0) settings_.useDDraw = output_.Display().GetAccelerated() ? 1 : 0;
    settings_.autoReconnection = live_.GetAutoReconnection() ? 1 : 0;
    settings_.timeoutSeconds = TimeoutMsToSeconds(live_.GetTimeout());
    SaveSettingsFile(options_.profilePath, settings_);
    SaveRecentFiles();
    SaveCodecChoice();
    liveControl_.SaveRecordingOptions();
    // Written only when changed: a profile that never had the key does not get one.
    const bool keepAspect = output_.Display().GetKeepAspect();
    if (keepAspect != LoadKeepAspect(options_.profilePath)) SaveKeepAspect(options_.profilePath, keepAspect);
}

// ---------------------------------------------------------------------------------------------
// Layout

QRect MainDialog::ScreenRect() const {
    // Falls back from the window's own screen to the primary one, then to a fixed size, so the
    // layout has a valid rectangle to work with even without a screen.
    QScreen* screen = this->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

void MainDialog::Layout(int centre, int width, int height) {
    const QRect screen = ScreenRect();
    QRect rect = geometry();
    QRect centred;
    if (centre == 1) {
        // On a scaled screen the sizes are the scaled ones: 640 x 448 on a 1080-line screen at a
        // factor of 2 needs 550 of its 540 lines. There the window is kept within the screen; at
        // a factor of 1 the size is the user's, taken as the settings give it.
        const QScreen* s = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        centred = CentredWindowRect(width, height, screen, s && s->devicePixelRatio() > 1.0);
        rect = centred;
        setGeometry(rect);
    }
    const LayoutPlan plan = PlanLayout(rect, output_.GetMode(), fullScreen_, screen);
    videoArea_ = plan.videoArea;

    if (!fullScreen_) {
        ApplyStaysOnTop();
        if (view_) view_->setGeometry(plan.display);
        caption_->show();
        for (const ControlPlacement& p : plan.controls) {
            QWidget* control = Control(p.id);
            if (!control) continue;
            if (!p.visible) {
                control->hide();
                continue;
            }
            if (p.rect.width() >= 0 && p.rect.height() >= 0) {
                control->setGeometry(p.rect);
            } else if (p.rect.width() >= 0) {
                control->setGeometry(p.rect.x(), p.rect.y(), p.rect.width(), control->height());
            } else {
                control->move(p.rect.topLeft());
            }
            control->show();
        }
        if (caption_->isVisible()) {
            // The caption runs up to the minimise button.
            const int right = Button(cmd::kMinimise)->x() - 6;
            caption_->resize(std::max(40, right - caption_->x()), caption_->height());
            // The skin under it is stretched to the window's new size.
            caption_->RefreshBackground();
        }
        update();
    } else {
        caption_->hide();
        for (const ControlPlacement& p : plan.controls) {
            if (QWidget* control = Control(p.id)) control->hide();
        }
        setGeometry(plan.window);
        if (view_) view_->setGeometry(plan.display);
    }

    if (centre == 1) {
        // Full screen keeps the rectangle the window had before it, not the screen's, so that
        // leaving full screen returns to a normal window.
        savedRect_ = fullScreen_ ? centred : geometry();
        // A size chosen while full screen is the size to come back to.
        if (fullScreen_) {
            rectBeforeFullScreen_ = centred;
            maximised_ = false;
        }
    }
    laidOut_ = true;
}

void MainDialog::ApplyStaysOnTop() {
    const bool current = windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    // Changing a window flag makes Qt hide the window, so nothing is done when the state already
    // matches. Layout comes through here on each step of a resize drag, and the window would
    // flicker otherwise.
    if (current == alwaysOnTop_) return;
    const bool wasVisible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, alwaysOnTop_);
    if (wasVisible) show();
}

void MainDialog::SetCaptionText(const QString& text) {
    caption_->SetText(text);
    // Clears the tooltip left by an earlier source. ShowSourceCaption therefore sets its own
    // tooltip after calling this.
    caption_->setToolTip(QString());
}

void MainDialog::ShowSourceCaption() {
    const std::string name = player_.GetSourceName();
    if (name.empty()) {
        SetCaptionText(QStringLiteral("Quillo Viewer"));
        return;
    }
    const QString caption = SourceCaption(name);
    SetCaptionText(indexText_.isEmpty() ? caption : caption + QStringLiteral(" — ") + indexText_);
    caption_->setToolTip(QString::fromStdString(name));
}

// ---------------------------------------------------------------------------------------------
// Timers

void MainDialog::OnRelayoutTimer() {
    if (!resized_) return;
    // Cleared before the layout, so that a size change made during it is kept for the next tick.
    resized_ = false;
    Layout(0, 720, 480);
}

void MainDialog::OnStatusTimer() {
    const int connection = live_.GetConnectionState();
    if (connection != statusPanel_->ConnectionState()) statusPanel_->SetConnectionState(connection);

    CheckOpenSource();
    if (player_.IsSourceOpen()) cameraPages_.Follow(output_.Display(), player_.Index());
    const QString indexText = IndexProgressText();
    if (indexText != indexText_) {
        indexText_ = indexText;
        ShowSourceCaption();
    }

    // After an open that failed, nothing plays: the panel says STOP, not READY with a play icon.
    const int s = !player_.IsSourceOpen() && !openProblem_.isEmpty() ? kStateStop : player_.GetState();
    const QString text = StatusText(s, player_.GetSpeed());
    statusPanel_->SetPlayerState(s);
    liveControl_.UpdateLiveStatus();
    if (output_.GetMode() != EngineMode::kPlayer) return;

    const SourceValues& source = source_;
    // A file still being written grows while it is open: the slider's end follows it.
    if (player_.IsSourceOpen() && !source.diskSource && positionSlider_->GetRangeMax() == sizeRangeMax_ &&
        PositionRangeMax(player_.GetSize()) > sizeRangeMax_) {
        SetPositionRangeFromPlayer();
    }
    // A file's own end is the player's to handle: there it waits a moment for a file still being
    // written before it pauses. The slider stops playback only short of that end.
    const bool fileEnd = player_.IsSourceOpen() && !source.diskSource &&
                         positionSlider_->GetRangeMax() == PositionRangeMax(player_.GetSize());
    const PollStep step = EvaluatePoll(player_.GetPosition(), source.baseBlock, positionSlider_->GetRangeMin(),
                                       positionSlider_->GetRangeMax() + (fileEnd ? 1 : 0), s, positionShift_);
    if (step.kind != PollStep::kTrack) {
        player_.Pause();
        const int64_t block = (int64_t(positionSlider_->GetPos()) << positionShift_) + source.baseBlock;
        player_.GoTo(uint64_t(block) * kBlockSize);
        positionSlider_->SetPos(step.kind == PollStep::kParkAtMax ? positionSlider_->GetRangeMax()
                                                                  : positionSlider_->GetRangeMin());
        return;
    }
    // Paused, the slider stays where the user drags it, but follows a seek or a step made while
    // paused (keys, wheel, menu).
    const uint64_t position = player_.GetPosition();
    const bool movedWhilePaused = s == kStatePause && position != polledPosition_ && !positionSlider_->IsDragging();
    polledPosition_ = position;
    if (step.moveSlider || movedWhilePaused) positionSlider_->SetPos(int(step.block));
    // Until the next open, an empty window says why it is empty.
    QString timeText = !player_.IsSourceOpen() && !openProblem_.isEmpty() ? openProblem_ : QStringLiteral(" ");
    SystemTime frameTime{};
    if (player_.GetFrameTime(frameTime) && frameTime.year != 0) {
        timeText = QString::fromStdString(FormatOsdTime(frameTime, output_.Display().GetTimeFormat()));
    }
    // Under the pointer the tooltip tells the time there (HandleSliderHover), not the position.
    if (!positionSlider_->underMouse()) positionSlider_->SetTooltip(timeText);
    if (text != statusPanel_->StateText() || timeText != statusPanel_->TimeText()) {
        statusPanel_->SetTexts(text, timeText);
    }
}

// ---------------------------------------------------------------------------------------------
// Sliders and display notifications

void MainDialog::OnSliderMoving(int controlId, int position) {
    if (controlId == ctl::kVolumeSlider) {
        output_.Audio().SetVolume(uint32_t(position));
        return;
    }
    if (controlId == ctl::kPositionSlider) {
        const int64_t base = source_.baseBlock;
        const int64_t block = (int64_t(player_.GetPosition() / kBlockSize) - base) >> positionShift_;
        if (position != block) player_.GoTo(uint64_t((int64_t(position) << positionShift_) + base) * kBlockSize);
    }
}

void MainDialog::OnSliderMoved(int controlId, int position) {
    if (controlId == ctl::kVolumeSlider) output_.Audio().SetVolume(uint32_t(position));
}

void MainDialog::OnLayoutToggled() {
    cameraPages_.UserChoseLayout();
    UpdateCommands();
}

void MainDialog::SetPositionRangeFromPlayer() {
    sizeRangeMax_ = PositionRangeMax(player_.GetSize());
    positionShift_ = PositionShift(player_.GetSize());
    positionSlider_->SetRange(0, PositionRangeMax(player_.GetSize()), false);
}

// ---------------------------------------------------------------------------------------------
// Window messages

void MainDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Escape never closes the window; in full screen it leaves full screen. The key list
        // goes first.
        if (osd_ && osd_->KeyListShown()) {
            osd_->HideKeyList();
        } else if (fullScreen_) {
            LeaveFullScreen();
        }
        event->accept();
        return;
    }
    SkinnedDialog::keyPressEvent(event);
}

// QDialog's own reject would close the window without saving the settings or stopping the engine.
void MainDialog::reject() { CloseSequence(); }

void MainDialog::closeEvent(QCloseEvent* event) {
    if (!closing_) CloseSequence();
    event->accept();
}

void MainDialog::resizeEvent(QResizeEvent* event) {
    SkinnedDialog::resizeEvent(event);
    // Only marks the change; the next tick of the relayout timer moves the controls.
    if (laidOut_) resized_ = true;
}

void MainDialog::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const QPoint p = event->position().toPoint();
        if (!fullScreen_ && InGrip(p, size())) {
            resizing_ = true;
            // Distance from the pointer to the bottom right corner: a press at (795, 590) in an
            // 800 by 600 window gives (5, 10). GripDragSize uses it to find the new size from the
            // pointer.
            gripOffsets_ = QPoint(width() - p.x(), height() - p.y());
            event->accept();
            return;
        }
    }
    SkinnedDialog::mousePressEvent(event);
}

void MainDialog::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    // During a drag the pointer may leave the grip, so the resizing state is tested as well to
    // keep the cursor.
    if (resizing_ || (!fullScreen_ && InGrip(p, size()))) {
        setCursor(Qt::SizeFDiagCursor);
    } else {
        unsetCursor();
    }
    if (resizing_) {
        resize(GripDragSize(gripOffsets_, p));
        // A drag lays out at each move instead of waiting for the timer, so the controls follow
        // the pointer.
        Layout(0, 720, 480);
        event->accept();
        return;
    }
    SkinnedDialog::mouseMoveEvent(event);
}

void MainDialog::mouseReleaseEvent(QMouseEvent* event) {
    SkinnedDialog::mouseReleaseEvent(event);
    if (resizing_ && event->button() == Qt::LeftButton) {
        resizing_ = false;
        unsetCursor();
    }
}

void MainDialog::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || fullScreen_) return;
    // A window already as wide as the screen goes to Restore, which returns at once unless
    // Maximise was used before.
    if (!maximised_ && width() < ScreenRect().width()) {
        Maximise();
    } else {
        Restore();
    }
}

// Maximise and restore are single user actions, so the controls follow at once instead of at
// the next re-layout tick (which exists to coalesce runs of size changes).
void MainDialog::Maximise() {
    // Taken before the geometry changes, as Restore goes back to this rectangle.
    savedRect_ = geometry();
    QScreen* screen = this->screen();
    setGeometry(screen ? screen->availableGeometry() : ScreenRect());
    maximised_ = true;
    Layout(0, 720, 480);
}

void MainDialog::Restore() {
    if (!maximised_) return;
    maximised_ = false;
    // Without a valid saved rectangle the window keeps its present size, and only the controls are
    // laid out.
    if (savedRect_.isValid()) setGeometry(savedRect_);
    Layout(0, 720, 480);
}

void MainDialog::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* popup = ContextPopup();
    if (!popup) return;
    popup->popup(event->globalPos());
    event->accept();
}

QMenu* MainDialog::ContextPopup() const {
    return Popup(output_.GetMode() == EngineMode::kNetwork ? 1 : 4);
}

QMenu* MainDialog::Popup(int index) const {
    if (index < 0 || index >= int(popups_.size())) return nullptr;
    return popups_[size_t(index)];
}

void MainDialog::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* mime = event->mimeData();
    if (mime && mime->hasUrls()) {
        for (const QUrl& url : mime->urls()) {
            // One local file among the dragged items is enough; dropEvent skips the items before
            // it that are not local.
            if (url.isLocalFile()) {
                event->acceptProposedAction();
                return;
            }
        }
    }
    event->ignore();
}

void MainDialog::dropEvent(QDropEvent* event) {
    const QMimeData* mime = event->mimeData();
    if (!mime || !mime->hasUrls()) return;
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile()) continue;
        // Only the first file counts; the others are ignored.
        // The URL carries the name's bytes percent-encoded; toLocalFile would make text of them.
        OpenFile(url.toLocalFile(), QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString());
        event->acceptProposedAction();
        return;
    }
}

bool MainDialog::event(QEvent* event) {
    // The native window is made anew when it goes over to OpenGL composition later on (the
    // accelerated path switched on in the options) or to another screen; the new one comes up on
    // top of the boxes and dialogs open over it, which are raised again once it is there.
    if (event->type() == QEvent::WinIdChange) {
        QMetaObject::invokeMethod(this, [this] { RaiseOwnedWindows(); }, Qt::QueuedConnection);
    }
    return SkinnedDialog::event(event);
}

void MainDialog::RaiseOwnedWindows() {
    // Owners before what they own, so that a box over a dialog stays over that dialog.
    std::vector<std::pair<int, QWidget*>> owned;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == this || !w->isVisible() || w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip) continue;
        int depth = 0;
        QWidget* owner = w->parentWidget();
        while (owner && owner->window() != this) {
            owner = owner->window()->parentWidget();
            ++depth;
        }
        if (owner) owned.emplace_back(depth, w);
    }
    std::stable_sort(owned.begin(), owned.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : owned) entry.second->raise();
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != this) modal->activateWindow();
}

bool MainDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Button(cmd::kAppButton) && event->type() == QEvent::MouseButtonDblClick) {
        Execute(cmd::kAppButton);
        // Reporting the event as handled keeps the button from seeing the double-click too.
        return true;
    }
    const bool wheelTarget = watched == view_ || watched == positionSlider_ || watched == volumeSlider_;
    // The wheel event is swallowed only when HandleWheel used it; otherwise it takes its normal
    // way to the watched widget.
    if (wheelTarget && event->type() == QEvent::Wheel && HandleWheel(watched, static_cast<QWheelEvent*>(event))) {
        return true;
    }
    if (watched == positionSlider_ && event->type() == QEvent::MouseMove) {
        // The move is not consumed, so the slider still receives it and can be dragged.
        HandleSliderHover(static_cast<QMouseEvent*>(event));
    }
    return SkinnedDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Closing

void MainDialog::CloseSequence() {
    if (closing_) return;
    SaveSettings();
    player_.Close();
    output_.StopPlayers();
    EndDialog();
}

void MainDialog::EndDialog() {
    // Set before done, so that a close event arriving while the dialog finishes does not start
    // CloseSequence again.
    closing_ = true;
    // Stopped so that no tick polls the engine once it has been shut down.
    relayoutTimer_.stop();
    statusTimer_.stop();
    idleTimer_.stop();
    QDialog::done(QDialog::Rejected);
}

void MainDialog::ConnectFromCommandLine(const QString& host, int port) { liveControl_.ConnectFromCommandLine(host, port); }

}  // namespace quillo
