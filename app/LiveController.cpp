/*
 * Carries out the live view's commands and reports its state to the main window. AddCommands binds
 * menu commands to the handlers here, which act on the shared output, live view, recorder and
 * settings and then update the window through WindowHost. Connecting goes from the login dialog
 * into the settings and from there into the session, whose later end or failure comes back through
 * OnNotification. UpdateLiveStatus is meant to be called repeatedly: it compares running counters
 * with a remembered sample to get rates. Message boxes block their caller, so handlers bring the
 * session and the button up to date before showing one.
 */
#include "app/LiveController.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>

#include "res/strings_main.h"
#include "app/Language.h"
#include "app/LiveOverlay.h"
#include "app/MessageBoxSink.h"
#include "app/NetworkDialogs.h"
#include "controls/BitmapButton.h"
#include "controls/Statics.h"
#include "net/Protocol.h"
#include "platform/IniFile.h"
#include "platform/RecordingPath.h"
#include "platform/Settings.h"
#include "res/strings_app.h"

namespace quillo {

namespace {

// Pairs a command of the window with the code sent to the DVR for it.
struct DvrKey {
    int id;
    int code;
};
// Several commands may share a code (select, sequence and the network split all send 15), but an
// id should appear once, since the lookup stops at its first match. No entry may use code 0, which
// DvrKeyCode returns for a command that is not a key.
constexpr DvrKey kDvrKeys[] = {
    {cmd::kChannel1, 1},      {cmd::kChannel1 + 1, 2},  {cmd::kChannel1 + 2, 3},  {cmd::kChannel1 + 3, 4},
    {cmd::kDvrSplit, 5},      {cmd::kDvrRecord, 6},     {cmd::kDvrRewind, 7},     {cmd::kDvrStop, 8},
    {cmd::kDvrPause, 9},      {cmd::kDvrFastForward, 10}, {cmd::kDvrPlay, 11},    {cmd::kDvrMenu, 12},
    {cmd::kDvrUp, 13},        {cmd::kDvrDown, 14},      {cmd::kDvrSelect, 15},    {cmd::kSequence, 15},
    {cmd::kNetSplit4, 15},    {cmd::kChannel5, 21},     {cmd::kChannel5 + 1, 22}, {cmd::kChannel5 + 2, 23},
    {cmd::kChannel5 + 3, 24}, {cmd::kChannel5 + 4, 25},
};

constexpr int kConnectBitmap = 306;
constexpr int kDisconnectBitmap = 333;

// For texts known by number; those with a named string constant go straight to Tr.
QString AppText(int id) { return Tr(strings::AppString(id)); }

}  // namespace

int DvrKeyCode(int id) {
    for (const DvrKey& k : kDvrKeys) {
        if (k.id == id) return k.code;
    }
    return 0;
}

// Fills in only the field that a command's rule concerns: the mode commands set checked and leave
// enabled as the caller had it, the others the reverse. A false result means that status was not
// touched.
bool NetworkCommandStatus(int id, const CommandState& s, CommandStatus* status) {
    // Every DVR key follows the same rule, so a key added to the table needs no case below.
    if (DvrKeyCode(id) != 0) {
        status->enabled = s.loggedIn;
        return true;
    }
    switch (id) {
        case cmd::kConnect:
        case cmd::kNetworkOptions:
            status->enabled = true;
            return true;
        case cmd::kStartLocalRecording:
            status->enabled = s.loggedIn && !s.recording;
            return true;
        case cmd::kStopLocalRecording:
            status->enabled = s.recording;
            return true;
        case cmd::kPlayerMode:
            status->checked = s.engineMode == EngineMode::kPlayer;
            return true;
        case cmd::kNetViewerMode:
            // Any mode other than the player counts as the viewer here, so exactly one of the two
            // mode items is checked.
            status->checked = s.engineMode != EngineMode::kPlayer;
            return true;
        default:
            return false;
    }
}

// The session gives its reason only as text, so the match is on the whole string. A reason worded
// differently, or an empty one, ends up as the general network error.
int SessionEndedMessageId(const std::string& lastError) {
    if (lastError == net::RefusalText(net::kReasonIncorrectPassword)) return strings::kWrongPassword;
    if (lastError == net::RefusalText(net::kReasonTooManyClients)) return strings::kTooManyConnections;
    if (lastError == net::kTextNoResponse) return strings::kNoResponse;
    return strings::kNetworkError;
}

// ---------------------------------------------------------------------------------------------

LiveController::LiveController(WindowHost& host, PlayOutput& output, FilePlayer& player, LiveView& live,
                               StreamRecorder& recorder, ViewerSettings& settings)
    : host_(host), output_(output), player_(player), live_(live), recorder_(recorder), settings_(settings) {}

bool LiveController::CommandRule(int id, const CommandState& s, CommandStatus* status) {
    return NetworkCommandStatus(id, s, status);
}

void LiveController::AddCommands(const AddCommandFn& add) {
    // The handlers capture this, so the controller must exist for as long as the commands can be
    // triggered.
    add(cmd::kPlayerMode, Tr(strings::kNetPlayer), [this] { OnPlayerMode(); });
    add(cmd::kNetViewerMode, Tr(strings::kNetViewer), [this] { OnNetViewerMode(); });
    add(cmd::kConnect, Tr(strings::kNetConnect), [this] { OnConnect(); });
    add(cmd::kStartLocalRecording, Tr(strings::kNetStartRecording), [this] { OnStartLocalRecording(); });
    add(cmd::kStopLocalRecording, Tr(strings::kNetStopRecording), [this] { OnStopLocalRecording(); });
    add(cmd::kNetworkOptions, Tr(strings::kNetOptions), [this] { OnNetworkOptions(); });
    const struct {
        int id;
        const char* text;
    } dvrKeys[] = {
        {cmd::kDvrSplit, strings::kDvrSplit4}, {cmd::kDvrRecord, strings::kDvrRecord},
        {cmd::kDvrRewind, strings::kDvrRewind}, {cmd::kDvrStop, strings::kDvrStop},
        {cmd::kDvrPause, strings::kDvrPause}, {cmd::kDvrFastForward, strings::kDvrFastForward},
        {cmd::kDvrPlay, strings::kDvrPlay}, {cmd::kDvrMenu, strings::kDvrMenu}, {cmd::kDvrUp, strings::kDvrUp},
        {cmd::kDvrDown, strings::kDvrDown}, {cmd::kDvrSelect, strings::kDvrSelect},
        {cmd::kSequence, strings::kDvrSequence}, {cmd::kNetSplit4, strings::kDvrSplit4},
    };
    // Each key sends its code to the DVR.
    const auto key = [this, &add](int id, const QString& text) {
        const int code = DvrKeyCode(id);
        // The code is captured by value because the action runs long after this function has
        // returned; add is used by reference only while it runs.
        add(id, text, [this, code] { live_.SendKey(code); });
    };
    for (int n = 0; n < 4; ++n) key(cmd::kChannel1 + n, Tr(strings::kDvrChannel).arg(n + 1));
    for (const auto& k : dvrKeys) key(k.id, Tr(k.text));
    // Channels 5 to 9 have their own id range: n = 2 gives kChannel5 + 2, the label number 7 and,
    // from the table, code 23.
    for (int n = 0; n < 5; ++n) key(cmd::kChannel5 + n, Tr(strings::kDvrChannel).arg(n + 5));
    // Has to follow the add calls above, since the actions are looked up by id and used without a
    // null test.
    for (int id : {cmd::kPlayerMode, cmd::kNetViewerMode}) host_.CommandAction(id)->setCheckable(true);
}

// Only remembers the address; StartCommandLineConnect acts on it, so this has to be called first.
void LiveController::ConnectFromCommandLine(const QString& host, int port) {
    connectHost_ = host;
    connectPort_ = port;
}

void LiveController::StartCommandLineConnect() {
    if (connectHost_.isEmpty()) return;
    OnNetViewerMode();
    // Once the window is up, so that the dialog opens over it, and once what the
    // start-up had to say (no sound device) has been read and closed: a modal login
    // opened over a box would cover it and keep it from being closed.
    QTimer::singleShot(0, host_.Owner(), [this] { ConnectWhenNothingIsShown(); });
}

void LiveController::ConnectWhenNothingIsShown() {
    if (host_.IsClosing()) return;
    if (MessageBoxSink::InstalledBusy()) {
        // Looks again every 100 ms until no message is open; each round also repeats the closing
        // test above, so the wait ends with the window.
        QTimer::singleShot(kMessageWaitMs, host_.Owner(), [this] { ConnectWhenNothingIsShown(); });
        return;
    }
    // Goes through the window's command like a click, and OnConnect then finds connectHost_ still
    // set and fills the dialog from it.
    host_.RunCommand(cmd::kConnect);
}

void LiveController::ShowMessage(const QString& text) {
    const MainDialogOptions& options = host_.Options();
    // A handler supplied in the options takes the place of the modal box and receives an empty
    // title.
    if (options.information) {
        options.information(QString(), text);
    } else {
        QMessageBox::information(host_.Owner(), QStringLiteral("Quillo Viewer"), text, QMessageBox::Ok);
    }
}

void LiveController::ShowConnectButton(bool connected) {
    BitmapButton* button = host_.CommandButton(cmd::kConnect);
    // The window may have no such button, and then there is nothing to change.
    if (!button) return;
    button->SetBitmap(connected ? kDisconnectBitmap : kConnectBitmap);
    button->SetTooltip(AppText(connected ? strings::kDisconnectTip : strings::kConnectTip));
    button->update();
}

QString LiveController::ConnectMenuText() const {
    // Only a running live view is a connection.
    const bool live = output_.GetMode() == EngineMode::kNetwork && live_.IsRunning();
    return live ? Tr(strings::kNetDisconnect) : Tr(strings::kNetConnect);
}

void LiveController::EndLiveView() {
    output_.StopPlayers();
    ShowConnectButton(false);
}

// One command serves both directions: with a live view running it disconnects and returns,
// otherwise it asks for a login.
void LiveController::OnConnect() {
    if (output_.GetMode() == EngineMode::kNetwork && live_.IsRunning()) {
        EndLiveView();
        host_.StatusBar()->update();
        return;
    }
    LoginValues values;
    values.useLookup = settings_.dynamicIp != 0;
    values.port = unsigned(settings_.port);
    values.dvrAddress = QString::fromStdString(settings_.ipAddress);
    values.dvrId = QString::fromStdString(settings_.dvrName);
    if (!connectHost_.isEmpty()) {
        // Filled in from the command line until the user accepts a login; what the user
        // accepts becomes the settings. A cancelled dialog offers the address again.
        values.useLookup = false;
        values.dvrAddress = connectHost_;
        // A port of 0 leaves the port from the settings in place.
        if (connectPort_ > 0) values.port = unsigned(connectPort_);
    }
    LoginValues chosen;
    const MainDialogOptions& options = host_.Options();
    if (options.login) {
        // Leaving here changes neither the settings nor the remembered command-line address.
        if (!options.login(host_.Owner(), values, &chosen)) return;
    } else {
        LoginDialog login(values, nullptr);
        if (login.exec() != QDialog::Accepted) return;
        chosen = login.Values();
    }
    // Clearing the host is enough to retire the command-line port too, since the port is read only
    // while the host is set.
    connectHost_.clear();
    // Chosen in player mode (its popup offers it): the live view comes first.
    if (output_.GetMode() == EngineMode::kPlayer) OnNetViewerMode();
    // Stored before the attempt, so after a failed connection the next dialog opens with the
    // values just entered.
    settings_.ipAddress = chosen.dvrAddress.toStdString();
    settings_.dvrName = chosen.dvrId.toStdString();
    settings_.dynamicIp = chosen.useLookup ? 1 : 0;
    settings_.port = int(chosen.port);

    // The password goes to the session and nowhere else.
    std::string password = chosen.password.toStdString();
    chosen.password.fill(QChar(0));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool ok = false;
    // With lookup the DVR is found by its name through the lookup server's address and port;
    // without it the address and port typed by the user are used directly.
    if (settings_.dynamicIp) {
        ok = live_.ConnectViaLookup(settings_.ddnsIp, uint16_t(settings_.ddnsPort), settings_.dvrName, password);
    } else {
        ok = live_.ConnectDirect(settings_.ipAddress, uint16_t(settings_.port), password);
    }
    std::fill(password.begin(), password.end(), '\0');
    // Restored before the result is examined, so that an error box does not appear under the wait
    // cursor; each override needs exactly one restore.
    QApplication::restoreOverrideCursor();
    if (!ok) {
        ShowMessage(QString::fromStdString(live_.GetLastError()));
        // The button was not changed on this path and still offers to connect.
        return;
    }
    ShowConnectButton(true);
    host_.StatusBar()->update();
}

// The output changes mode first, then the panel, caption and button follow; Relayout comes last so
// that it sees the new panel and picture layout.
void LiveController::OnPlayerMode() {
    output_.SetMode(EngineMode::kPlayer, -1);
    host_.StatusBar()->SetPanelKind(StatusPanel::kPlayerPanel);
    host_.SetCaptionText(QStringLiteral("Quillo Viewer"));
    // ConnectMenuText also requires network mode, so button and menu item both offer a connection
    // from here on.
    ShowConnectButton(false);
    output_.Display().SetLayout(4, 0);
    host_.Relayout();
}

void LiveController::OnNetViewerMode() {
    // A source open in the player stops being played; its name goes from the caption.
    output_.SetMode(EngineMode::kNetwork, -1);
    host_.StatusBar()->SetPanelKind(StatusPanel::kNetworkPanel);
    host_.SetCaptionText(QStringLiteral("Quillo Viewer"));
    output_.Display().SetLayout(1, 0);
    host_.Relayout();
}

void LiveController::OnStartLocalRecording() {
    // The folder is read from the settings at each start, so a change in the network options
    // applies to the next recording.
    const std::string path = PrepareLocalRecordingPath(settings_.localRecordingPath);
    // A running recording is stopped first. Started from the window: a pipe that no
    // program reads from fails at once, rather than waiting for one.
    if (recorder_.IsRecording()) recorder_.Stop();
    OutputOptions output;
    output.waitForReader = false;
    // A name already taken (a recording started in the same second) is never
    // written over: the next numbered name is used.
    // A DVR must not fill the disk: the recording stops first, whole.
    recorder_.SetMinimumFreeSpace(uint64_t(std::max(0, RecordingMinimumFreeMiB())) << 20);
    if (!recorder_.StartNumbered(path, output)) {
        // The same failure return covers a full disk and a file that could not be created;
        // StoppedForSpace tells them apart for the message.
        ShowMessage(Tr(recorder_.StoppedForSpace() ? strings::kRecordingLowSpace : strings::kRecordingNotCreated)
                        .arg(QString::fromStdString(recorder_.LastError())));
        return;
    }
    // Taken only after a successful start; UpdateLiveStatus measures the elapsed time from it.
    recordingStartedMs_ = output_.NowMs();
    // The next Open starts where the recording is.
    const std::string& name = recorder_.FileName();
    const size_t slash = name.rfind('/');
    // The trailing slash is kept: "/rec/a.dat" gives "/rec/". A name without a slash gives an
    // empty folder.
    host_.SetOpenFolder(slash == std::string::npos ? QString() : QString::fromStdString(name.substr(0, slash + 1)));
}

void LiveController::UpdateLiveStatus() {
    if (output_.GetMode() != EngineMode::kNetwork) {
        // Outside network mode both displays are emptied, so no text from an earlier connection
        // stays visible.
        host_.StatusBar()->SetLiveTexts(QString(), QString());
        host_.LiveIndicators()->Set(LiveIndicators{});
        return;
    }
    const uint32_t now = output_.NowMs();
    // Rates over a second or more, so that they do not flicker with each poll.
    const uint64_t pictures = live_.LivePictures();
    const uint64_t bytes = live_.LiveBytes();
    // A counter below the remembered sample means that counting has started again. The sample
    // restarts with zero rates, since the unsigned subtractions below would otherwise wrap to huge
    // values.
    if (pictures < liveRate_.pictures || bytes < liveRate_.bytes) liveRate_ = LiveRate{now, pictures, bytes, 0, 0};
    if (now - liveRate_.atMs >= 1000) {
        const double seconds = (now - liveRate_.atMs) / 1000.0;
        // With 50 more pictures and 250000 more bytes after 2000 ms, this gives 25 pictures per
        // second and 250000 * 8 / 1000 / 2 = 1000 kbit per second. Between samples the previous
        // rates stay on display.
        liveRate_.picturesPerSecond = (pictures - liveRate_.pictures) / seconds;
        liveRate_.kbitPerSecond = (bytes - liveRate_.bytes) * 8 / 1000.0 / seconds;
        liveRate_.atMs = now;
        liveRate_.pictures = pictures;
        liveRate_.bytes = bytes;
    }
    QString recording;
    if (recorder_.IsRecording()) {
        // Unsigned subtraction keeps the elapsed time right even when the millisecond clock wraps
        // once. 3725 seconds are shown as 01:02:05, and 1572864 bytes as 1.5 MiB.
        const uint32_t s = (now - recordingStartedMs_) / 1000;
        recording = QStringLiteral("%1:%2:%3 %4 MiB")
                        .arg(s / 3600, 2, 10, QLatin1Char('0'))
                        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
                        .arg(s % 60, 2, 10, QLatin1Char('0'))
                        .arg(double(recorder_.BytesWritten()) / (1 << 20), 0, 'f', 1);
    }
    // Collects for the overlay the same texts that the status bar receives; a field left empty
    // means there is nothing to report.
    LiveIndicators indicators;
    indicators.recording = recording;
    QStringList live;
    if (live_.IsLoggedIn()) {
        live << Tr(strings::kLiveRates)
                    .arg(liveRate_.picturesPerSecond, 0, 'f', 1)
                    .arg(qRound64(liveRate_.kbitPerSecond));
    }
    // Also while the connection is being made again: how long the picture has been still.
    const uint32_t last = live_.LastLivePictureMs();
    if (live_.IsRunning() && last != 0 && now - last >= 1000) {
        indicators.stall = Tr(strings::kLiveStalled).arg((now - last) / 1000);
        live << indicators.stall;
    }
    // Zero reconnections add no text at all.
    if (const uint32_t reconnects = live_.ReconnectCount()) {
        indicators.reconnects = Tr(strings::kLiveReconnects).arg(reconnects);
        live << indicators.reconnects;
    }
    host_.StatusBar()->SetLiveTexts(recording, live.join(QStringLiteral("  ")));
    host_.LiveIndicators()->Set(indicators);
    // The DVR's own status reports, which nothing else shows.
    const LiveView::DvrStatus dvr = live_.GetDvrStatus();
    const QString tip = Tr(strings::kLiveDvrStatus)
                            .arg(dvr.word)
                            .arg(dvr.values[0])
                            .arg(dvr.values[1])
                            .arg(dvr.values[2])
                            .arg(dvr.values[3]);
    // Set only when the text differs, because each setToolTip call sends the widget a change
    // event, even for the same text.
    if (host_.StatusBar()->toolTip() != tip) host_.StatusBar()->setToolTip(tip);
}

// Reads the profile afresh on each call, so an edited value takes effect at the next recording
// without a restart. An unreadable profile or a missing key gives 1024; a negative number is
// passed on, and the caller clamps it.
int LiveController::RecordingMinimumFreeMiB() const {
    IniFile profile(host_.Options().profilePath);
    if (!profile.Load()) return kDefaultMinimumFreeMiB;
    return profile.GetInt(kRecordingOptionsSection, kMinimumFreeKey, kDefaultMinimumFreeMiB);
}

void LiveController::SaveRecordingOptions() {
    IniFile profile(host_.Options().profilePath);
    // An unreadable profile is not overwritten: what else it holds would be lost.
    if (!profile.Load()) return;
    // Written once with its default, so that it can be found and changed.
    if (profile.HasKey(kRecordingOptionsSection, kMinimumFreeKey)) return;
    profile.WriteInt(kRecordingOptionsSection, kMinimumFreeKey, kDefaultMinimumFreeMiB);
    profile.Save();
}

void LiveController::OnStopLocalRecording() {
    // Both conditions are needed: a false result alone stays silent, and a message appears only
    // when the recorder itself reports a failure.
    if (!live_.StopRecording() && recorder_.Failed()) {
        ShowMessage(Tr(strings::kRecordingStopped)
                        .arg(QString::fromStdString(recorder_.LastError())));
    }
}

// Takes the current values from the objects that own them, lets the user edit a copy and writes
// the accepted copy back; a cancelled dialog changes nothing.
void LiveController::OnNetworkOptions() {
    NetworkOptionsValues values;
    values.alwaysOnTop = host_.IsKeptOnTop();
    values.autoReconnection = live_.GetAutoReconnection();
    values.repeat = player_.GetRepeat();
    values.useAccelerated = output_.Display().GetAccelerated();
    values.lookupAddress = QString::fromStdString(settings_.ddnsIp);
    values.lookupPort = unsigned(settings_.ddnsPort);
    values.recordingFolder = QString::fromStdString(settings_.localRecordingPath);
    // The dialog works in whole seconds and the live view in milliseconds, so the value is
    // converted here and back again on acceptance.
    values.timeoutSeconds = unsigned(TimeoutMsToSeconds(live_.GetTimeout()));
    NetworkOptionsValues chosen;
    const MainDialogOptions& options = host_.Options();
    if (options.networkOptions) {
        if (!options.networkOptions(host_.Owner(), values, &chosen)) return;
    } else {
        NetworkOptionsDialog dialog(values, host_.Owner());
        if (dialog.exec() != QDialog::Accepted) return;
        chosen = dialog.Values();
    }
    live_.SetAutoReconnection(chosen.autoReconnection);
    player_.SetRepeat(chosen.repeat);
    // As in the player's options: a choice made here is the setting again.
    if (chosen.useAccelerated != values.useAccelerated) host_.DropAcceleratedOverride();
    output_.Display().EnableAccelerated(chosen.useAccelerated);
    // Used by the next lookup connection; a session already running is not reconnected here.
    settings_.ddnsIp = chosen.lookupAddress.toStdString();
    settings_.ddnsPort = int(chosen.lookupPort);
    settings_.localRecordingPath = chosen.recordingFolder.toStdString();
    live_.SetTimeout(TimeoutSecondsToMs(int(chosen.timeoutSeconds)));
    host_.KeepOnTop(chosen.alwaysOnTop);
}

// Each case leaves the switch with break rather than return, so that CommandsChanged at the end
// runs even for a notification that is otherwise ignored.
void LiveController::OnNotification(LiveNotification message) {
    switch (message) {
        case LiveNotification::kStatus:
            break;
        case LiveNotification::kServerDisconnect:
            // Without a login there is no session to report as lost, so no message is shown.
            if (!live_.IsLoggedIn()) break;
            EndLiveView();
            host_.StatusBar()->update();
            ShowMessage(AppText(strings::kServerDisconnected));
            break;
        case LiveNotification::kNoResponse:
            EndLiveView();
            ShowMessage(AppText(strings::kNoResponse));
            break;
        case LiveNotification::kSessionEnded: {
            // Read before Shutdown: the reason is the session's last error.
            const std::string reason = live_.GetLastErrorText();
            EndLiveView();
            const int id = SessionEndedMessageId(reason);
            QString text = AppText(id);
            // The known reasons have a text of their own; for the general error the session's
            // wording is added on a second line, unless it is empty.
            if (id == strings::kNetworkError && !reason.empty()) text += QStringLiteral("\n") + QString::fromStdString(reason);
            ShowMessage(text);
            break;
        }
        case LiveNotification::kRecordingFailed:
            // Only the message is chosen here; the live view goes on, because a failed recording
            // does not end the connection.
            ShowMessage(Tr(recorder_.StoppedForSpace() ? strings::kRecordingLowSpace : strings::kRecordingStopped)
                            .arg(QString::fromStdString(recorder_.LastError())));
            break;
        default:
            break;
    }
    // Login and recording states may have changed, and the enabled and checked marks of the
    // commands depend on them. After a message box this runs once the box has been closed.
    host_.CommandsChanged();
}

}  // namespace quillo
