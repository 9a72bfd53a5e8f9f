#pragma once
// A small stand-alone player window: the video view over a row of transport
// buttons and a status line. Enough to watch a recording with sound; the full
// main window replaces it.
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include "playback/PlaybackEngine.h"

namespace quillo {

class VideoView;

class PlayerWindow : public QWidget {
    Q_OBJECT
public:
    explicit PlayerWindow(QWidget* parent = nullptr);
    ~PlayerWindow() override;

    bool Open(const QString& path);
    PlaybackEngine& Engine() { return engine_; }
    VideoView* View() const { return view_; }

    // The transport actions, also bound to keys.
    void TogglePause();
    void Faster();
    void Slower();
    void ShowSlots(int layout);
    void Snapshot();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Poll();

    PlaybackEngine engine_;
    VideoView* view_ = nullptr;
    QLabel* status_ = nullptr;
    QTimer poll_;
};

}  // namespace quillo
