#pragma once
// The main window's live view: connecting and disconnecting, the DVR's remote-control keys,
// the two mode commands, local recording, the network options, the live status texts and the
// session's notifications.
#include <QString>

#include <cstdint>

#include "app/Commands.h"
#include "app/DiskController.h"
#include "app/WindowHost.h"
#include "export/StreamRecorder.h"
#include "platform/Settings.h"
#include "playback/FilePlayer.h"
#include "playback/LiveView.h"
#include "playback/PlayOutput.h"

namespace quillo {

class LiveController {
public:
    // settings: the window's; the addresses, ports and names live there, and the connect
    // command and the network options read and write them. recorder: what a local recording
    // writes, attached to the live view.
    LiveController(WindowHost& host, PlayOutput& output, FilePlayer& player, LiveView& live,
                   StreamRecorder& recorder, ViewerSettings& settings);

    void AddCommands(const AddCommandFn& add);
    // The rules of the live view's commands; false for any other command.
    static bool CommandRule(int id, const CommandState& s, CommandStatus* status);

    // --connect: the window starts in network mode and, once it is up, opens the login dialog
    // filled in for this DVR (port 0: the port of the settings).
    void ConnectFromCommandLine(const QString& host, int port);
    // At the end of the window's start: the connect asked for on the command line.
    void StartCommandLineConnect();
    // The connect item's text: Disconnect while a live view runs.
    QString ConnectMenuText() const;
    // The network panel's live texts and tooltip: recording, rates, a stall, reconnections.
    void UpdateLiveStatus();
    // A notification of the session or the recorder, on the window's thread.
    void OnNotification(LiveNotification message);
    // Writes the recording options' default into the profile once.
    void SaveRecordingOptions();

private:
    static constexpr int kDefaultMinimumFreeMiB = 1024;
    static constexpr const char* kRecordingOptionsSection = "Viewer Options";
    static constexpr const char* kMinimumFreeKey = "Recording Minimum Free MiB";
    static constexpr int kMessageWaitMs = 100;

    void ConnectWhenNothingIsShown();
    // A local recording stops once its disk has less free space than this ("Viewer
    // Options", "Recording Minimum Free MiB"; 0: only a full disk stops it).
    int RecordingMinimumFreeMiB() const;
    void OnConnect();
    void OnPlayerMode();
    void OnNetViewerMode();
    void OnStartLocalRecording();
    void OnStopLocalRecording();
    void OnNetworkOptions();
    // Ends the session and its thread; the connect button offers a new connection.
    void EndLiveView();
    void ShowConnectButton(bool connected);
    void ShowMessage(const QString& text);

    WindowHost& host_;
    PlayOutput& output_;
    FilePlayer& player_;
    LiveView& live_;
    StreamRecorder& recorder_;
    ViewerSettings& settings_;
    struct LiveRate {
        uint32_t atMs = 0;
        uint64_t pictures = 0, bytes = 0;
        double picturesPerSecond = 0, kbitPerSecond = 0;
    } liveRate_;
    uint32_t recordingStartedMs_ = 0;
    QString connectHost_;  // --connect, until the login dialog has been filled from it
    int connectPort_ = 0;
};

}  // namespace quillo
