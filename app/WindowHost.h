#pragma once
// What the main window shares with the controllers of its modes: the values of the open
// source, the options a test or the program set, and what a controller may ask of the window
// (dialogs, messages, the position slider, the command rules).
#include <QString>

#include <cstdint>
#include <functional>
#include <string>

class QAction;
class QDialog;
class QWidget;

namespace quillo {

class BitmapButton;
class LiveOverlay;
class StatusPanel;

struct LoginValues;
struct NetworkOptionsValues;

// Values of the open source that the disk dialogs and the exports share with
// the main window, which owns them (MainDialog::Source).
struct SourceValues {
    std::string path;          // file name or disk device
    bool diskSource = false;   // a DVR disk is open
    int64_t baseBlock = 0;     // what position 0 of the position slider stands for
    int64_t intervalEndBlock = 0;
    uint64_t markIn = 0;       // byte positions for TVF export
    uint64_t markOut = 0;
};

// Where a test or the program wants the main window to keep its state.
struct MainDialogOptions {
    std::string profilePath;  // empty: the default profile
    // Message boxes shown by commands go through this; tests record instead of showing.
    std::function<void(const QString& caption, const QString& text)> information;
    // The file dialog of Open File; tests answer without a dialog. Empty result: cancelled.
    std::function<QString(QWidget* owner)> chooseFile;
    // The disk selection of Open Disk: false when cancelled, else *device is the chosen drive
    // or image (empty when no drive was listed).
    std::function<bool(QWidget* owner, QString* device)> chooseDisk;
    // Runs the disk dialogs modally; tests answer them instead. Returns the dialog's result.
    std::function<int(QDialog& dialog)> runDialog;
    // The login and network options dialogs; tests answer without showing them. False: cancelled.
    std::function<bool(QWidget* owner, const LoginValues& in, LoginValues* out)> login;
    std::function<bool(QWidget* owner, const NetworkOptionsValues& in, NetworkOptionsValues* out)> networkOptions;
    // 1 or 0: draw with or without the accelerated path for this run, whatever the setting says
    // (the setting itself is kept unless the user changes it in the options); -1: the setting.
    int acceleratedOverride = -1;
    // 0..6: read recordings with this codec type for this run (not saved); -1: the saved choice.
    int codecOverride = -1;
};

// The main window as its controllers see it.
class WindowHost {
public:
    // The window that owns the controllers' dialogs.
    virtual QWidget* Owner() = 0;
    virtual const MainDialogOptions& Options() const = 0;
    // Runs a dialog modally (or has the test answer it); its result.
    virtual int RunDialog(QDialog& dialog) = 0;
    virtual void ShowInformation(const QString& caption, const QString& text) = 0;
    // The commands' rules are evaluated again and the window is drawn again (state they look
    // at changed).
    virtual void Refresh() = 0;
    // Before a source is opened in place of the one that plays: that one is closed, and the
    // camera pages are ready for the new one.
    virtual void BeforeSourceOpen() = 0;
    // A disk plays: the camera pages follow it and the position slider covers `ringBlocks`
    // blocks of its ring (0: the whole of what the player reads).
    virtual void DiskOpened(uint64_t ringBlocks) = 0;
    // The position slider covers `blocks` from 0 and stands at its start.
    virtual void SetSliderSpan(int64_t blocks) = 0;
    // The position slider stands at `block` (within its range).
    virtual void PutSliderAt(int64_t block) = 0;

    // A command's action and button (none: null), and the command run as the user would.
    virtual QAction* CommandAction(int id) = 0;
    virtual BitmapButton* CommandButton(int id) = 0;
    virtual bool RunCommand(int id) = 0;
    // The commands' rules are evaluated again.
    virtual void CommandsChanged() = 0;
    virtual StatusPanel* StatusBar() = 0;
    virtual LiveOverlay* LiveIndicators() = 0;
    virtual void SetCaptionText(const QString& text) = 0;
    // The window is laid out again for the mode it now shows.
    virtual void Relayout() = 0;
    // The window stays on top of others, or not.
    virtual void KeepOnTop(bool on) = 0;
    virtual bool IsKeptOnTop() const = 0;
    // The accelerated view was chosen by the user: the setting rules again, not the run's override.
    virtual void DropAcceleratedOverride() = 0;
    // Where the file dialog of Open starts.
    virtual void SetOpenFolder(const QString& folder) = 0;
    // The window is closing: nothing new is started.
    virtual bool IsClosing() const = 0;

protected:
    ~WindowHost() = default;
};

}  // namespace quillo
