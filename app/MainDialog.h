#pragma once
// The main window: one borderless skinned dialog that owns the output (display and sound), the
// file player, the live view and the video view, lays its controls out from a fixed table, polls
// the player every 300 ms for the status
// line and the position slider, and routes every command (button, context menu, key) through
// one QAction per command id.
#include <QElapsedTimer>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/CameraPages.h"
#include "app/Commands.h"
#include "app/DiskController.h"
#include "app/ExportController.h"
#include "app/LiveController.h"
#include "app/TransportController.h"
#include "app/LiveOverlay.h"
#include "app/OsdOverlay.h"
#include "app/MainLayout.h"
#include "app/WindowHost.h"
#include "controls/SkinnedDialog.h"
#include "export/StreamRecorder.h"
#include "platform/Settings.h"
#include "playback/FilePlayer.h"
#include "playback/LiveView.h"
#include "playback/PlayOutput.h"
#include "stream/DiskLayout.h"

class QAction;
class QMenu;
class QMouseEvent;
class QWheelEvent;

namespace quillo {

class BitmapButton;
struct LoginValues;
struct NetworkOptionsValues;
class BitmapSlider;
class StatusPanel;
class TransparentStatic;
class TvfExportDialog;
class VideoView;

// A menu item's text with the player keys of its command added after the resource's own.
QString WithPlayerKeys(int id, const QString& menuText);

class MainDialog : public SkinnedDialog, private WindowHost {
    Q_OBJECT
public:
    explicit MainDialog(MainDialogOptions options = {}, QWidget* parent = nullptr);
    ~MainDialog() override;

    // The file named on the command line, opened at the end of initialisation.
    // bytes: the name as the command line gave it (Qt's text of it loses bytes that are not UTF-8).
    void OpenSourceFromCommandLine(const QString& commandLine, const std::string& bytes = {});
    // Starts in network mode and, once the window is up, opens the login dialog filled in for
    // this DVR (port 0: the port of the settings).
    void ConnectFromCommandLine(const QString& host, int port);
    // Everything the window does before it is first shown; run once by Run() or a test.
    bool OnInitDialog();
    // Shows the window and runs it modally; returns when the close sequence ends it.
    int Run();

    // centre 1: the window becomes (width + 5) x (height + 102), centred; centre 0: the window
    // keeps its rectangle (callers pass 720 x 480, which are then ignored).
    void Layout(int centre, int width, int height);

    void LoadSettings();
    void SaveSettings();

    // Runs the command's handler if its update rule allows it. False when the command is
    // unknown or disabled.
    bool Execute(int id);
    QAction* Action(int id) const;
    CommandState CurrentCommandState() const;
    // Re-evaluates every command's update rule into its action and button.
    void UpdateCommands();

    // The two timers' bodies (public so that tests can tick them).
    void OnRelayoutTimer();
    void OnStatusTimer();

    // The popup shown by a right-click in the current mode (popup 4 or popup 1 of the menu).
    QMenu* ContextPopup() const;
    QMenu* Popup(int index) const;

    // What is shown and heard, the player of recordings and the live view.
    PlayOutput& Output() { return output_; }
    FilePlayer& Player() { return player_; }
    LiveView& Live() { return live_; }
    const CameraPages& Cameras() const { return cameraPages_; }
    StreamRecorder& Recorder() { return recorder_; }
    SourceValues& Source() { return source_; }
    // The controllers of the transport, the disk and the exports.
    TransportController& Transport() { return transport_; }
    DiskController& Disks() { return disks_; }
    const DiskController& Disks() const { return disks_; }
    ExportController& Exports() { return exports_; }
    BitmapButton* Button(int id) const;
    BitmapSlider* VolumeSlider() const { return volumeSlider_; }
    BitmapSlider* PositionSlider() const { return positionSlider_; }
    StatusPanel* Status() const { return statusPanel_; }
    // Where the file dialog of Open starts: after a local recording, its folder.
    QString OpenFileFolder() const { return openFolder_; }
    TransparentStatic* Caption() const { return caption_; }
    VideoView* View() const { return view_; }
    OsdOverlay* Osd() const { return osd_; }
    LiveOverlay* LiveIndicatorsOverlay() const { return liveOverlay_; }
    // What the on-screen display shows after a seek, step, speed, volume or mute command.
    QStringList OsdLines() const;
    // The key list: every key of the commands, with what it does.
    QString KeyListText() const;
    QRect VideoArea() const { return videoArea_; }
    QRect SavedWindowRect() const { return savedRect_; }
    bool IsFullScreen() const { return fullScreen_; }
    bool IsAlwaysOnTop() const { return alwaysOnTop_; }
    bool IsMaximised() const { return maximised_; }
    bool ResizedPending() const { return resized_; }
    const ViewerSettings& Settings() const { return settings_; }

    // Opens a file as Open File does after its dialog (also used for drops and the command line).
    // bytes, when given, is the file's name as the system has it; path is only its text.
    void OpenFile(const QString& path, const std::string& bytes = {});
    // Why the last open showed nothing, in `quillo`'s words; empty after a good open.
    QString OpenProblem() const { return openProblem_; }

    // The last files opened, newest first (at most kRecentFileCount), and the menu that lists them.
    static constexpr int kRecentFileCount = 8;
    QStringList RecentFiles() const { return recentFiles_; }
    QMenu* RecentMenu() const { return recentMenu_; }

    // The recording time under slider position `value`, formatted as the OSD formats it; empty
    // while the pictures there are not yet indexed.
    QString PositionTooltip(int value) const;
    // The caption's text for the open source while its picture index is still being built.
    QString IndexProgressText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Command {
        QAction* action = nullptr;
        std::function<void()> handler;
    };

    void CreateControls();
    void CreateButtons();
    void CreateSliders();
    void CreateCommands();
    void CreateMenu();
    void AddCommand(int id, const QString& text, std::function<void()> handler);
    QAction* AddMenuItem(QMenu* menu, int id, const QString& text);
    // The item of a command under the command's own text, with the shortcut shown beside it.
    QAction* AddCommandItem(QMenu* menu, int id, const char* shortcut = nullptr);
    void UpdateMenu(QMenu* menu);
    QWidget* Control(int id) const;
    QRect ScreenRect() const;
    void ApplyStaysOnTop();
    void SetCaptionText(const QString& text) override;
    // The open source's name (a file's name without its folder), or "Quillo Viewer".
    void ShowSourceCaption();
    // Raises the visible windows that belong to this one (boxes, dialogs) over it again.
    void RaiseOwnedWindows();
    void CloseSequence();
    void EndDialog();
    void CloseCurrentSource();
    void SetPositionRangeFromPlayer();
    void OnSliderMoving(int controlId, int position);
    void OnSliderMoved(int controlId, int position);
    void OnLayoutToggled();
    void LeaveFullScreen();
    void Maximise();
    void Restore();

    // Command handlers (PlayerCommands.cpp).
    void OnOpenFile();
    void OnClose();
    void OnVolumeUp();
    void OnVolumeDown();
    void OnMute();
    void OnShowTime();
    void OnAlwaysOnTop();
    void OnFullScreen();
    void OnMaximise();
    void OnSetVideoSize(int width, int height);
    void OnSnapshot();
    // Where the snapshot goes: the capture folder's name for now, numbered when that is taken.
    std::string FreeSnapshotPath() const;
    void OnAbout();
    void OnOptions();
    void OnMinimise();
    void OnCloseWindow();
    // What the controllers ask of the window (WindowHost).
    QWidget* Owner() override { return this; }
    const MainDialogOptions& Options() const override { return options_; }
    int RunDialog(QDialog& dialog) override;
    void ShowInformation(const QString& caption, const QString& text) override;
    void Refresh() override;
    void BeforeSourceOpen() override;
    void DiskOpened(uint64_t ringBlocks) override;
    void SetSliderSpan(int64_t blocks) override;
    void PutSliderAt(int64_t block) override;
    QAction* CommandAction(int id) override { return Action(id); }
    BitmapButton* CommandButton(int id) override { return Button(id); }
    bool RunCommand(int id) override { return Execute(id); }
    void CommandsChanged() override { UpdateCommands(); }
    StatusPanel* StatusBar() override { return statusPanel_; }
    LiveOverlay* LiveIndicators() override { return liveOverlay_; }
    void Relayout() override;
    void KeepOnTop(bool on) override;
    bool IsKeptOnTop() const override { return alwaysOnTop_; }
    void DropAcceleratedOverride() override { options_.acceleratedOverride = -1; }
    void SetOpenFolder(const QString& folder) override { openFolder_ = folder; }
    bool IsClosing() const override { return closing_; }

    // How long the notice that OpenGL is not used stays over the picture.
    static constexpr int kAcceleratedNoticeMs = 6000;
    // Keys, wheel, recent files and the open-failure report (PlayerKeys.cpp).
    void CreatePlayerKeys();
    void ShowOsd();
    // The place of the picture on screen among the pictures of its second; -1 while not known.
    int PicturePlaceInSecond(SystemTime* time) const;
    void AddPlayerMenuItems(QMenu* playback);
    void CreateRecentMenu(QMenu* popup);
    void UpdateRecentMenu();
    void AddRecentFile(const QString& path);
    void LoadRecentFiles();
    void SaveRecentFiles();
    void ReportOpenProblem(const QString& path, const QString& reason);
    // The index found no frame at all in the open source: it is closed and said so.
    void CheckOpenSource();
    // Pictures whose headers do not read as the chosen codec type: said once per open.
    void CheckRecordedCodec();
    bool HandleWheel(QObject* watched, QWheelEvent* event);
    bool HandleSliderHover(QMouseEvent* event);
    void ShowTitle();
    // The codec type recordings are read with: saved in a section of its own, applied to the
    // player, and the open file read again with it.
    int LoadCodecChoice() const;
    void SaveCodecChoice();
    void ChangeRecordedCodec(int codec);

    MainDialogOptions options_;
    // Before the live view: its thread writes into it until the live view ends.
    StreamRecorder recorder_;
    // Before the players, which feed it until they end.
    PlayOutput output_;
    FilePlayer player_{output_};
    LiveView live_{output_};
    SourceValues source_;
    TransportController transport_{player_, source_};
    DiskController disks_{*this, player_, source_};
    ExportController exports_{*this, source_, disks_};
    LiveController liveControl_{*this, output_, player_, live_, recorder_, settings_};
    ViewerSettings settings_;
    bool initialised_ = false;
    bool closing_ = false;

    BitmapSlider* volumeSlider_ = nullptr;
    BitmapSlider* positionSlider_ = nullptr;
    StatusPanel* statusPanel_ = nullptr;
    TransparentStatic* caption_ = nullptr;
    VideoView* view_ = nullptr;
    OsdOverlay* osd_ = nullptr;
    LiveOverlay* liveOverlay_ = nullptr;
    std::map<int, BitmapButton*> buttons_;

    std::map<int, Command> commands_;
    QMenu* menu_ = nullptr;
    std::vector<QMenu*> popups_;

    QString commandLineFile_;
    std::string commandLineBytes_;
    QString openFolder_;  // where Open starts: the folder of the last local recording
    QString openProblem_;
    QStringList recentFiles_;
    QMenu* recentMenu_ = nullptr;
    QString indexText_;
    int sizeRangeMax_ = 0;  // the slider's end as the source's size last gave it
    int positionShift_ = 0;  // the position slider counts 2^shift blocks a step
    bool alwaysOnTop_ = false;
    bool fullScreen_ = false;
    bool maximised_ = false;
    QRect videoArea_{0, 0, 640, 448};
    QRect savedRect_;
    QRect rectBeforeFullScreen_;
    bool laidOut_ = false;
    bool resizing_ = false;
    QPoint gripOffsets_;
    bool resized_ = false;
    uint64_t polledPosition_ = 0;  // the player's position at the last status tick
    bool codecWarned_ = false;     // the open recording was said to be of another codec type

    CameraPages cameraPages_;
    QTimer relayoutTimer_;
    QTimer statusTimer_;
    QTimer idleTimer_;
};

}  // namespace quillo
