#pragma once
// What the live view is doing, written over the live picture's top-right corner as NVR viewers
// do, so that it is seen also in full screen where the status panel is hidden: a red dot with the
// local recording's time and size while one runs, how long no picture has come once that is a
// second or more, and how often the connection was made again. Like the on-screen display it is
// a sibling over the video view, never part of it (snapshots do not contain it), and takes no
// mouse input. It covers only its own box and paints from a cached image, so that the pictures
// arriving below it cost no more than a copy.
#include <QImage>
#include <QString>
#include <QWidget>

namespace quillo {

struct LiveIndicators {
    QString recording;   // "00:01:23 4.5 MiB" while a local recording runs, else empty
    QString stall;       // "no picture 3 s" while the picture is still, else empty
    QString reconnects;  // "reconnected 2x" once the session has reconnected, else empty
    bool Empty() const { return recording.isEmpty() && stall.isEmpty() && reconnects.isEmpty(); }
    bool operator==(const LiveIndicators&) const = default;
};

class LiveOverlay : public QWidget {
    Q_OBJECT
public:
    explicit LiveOverlay(QWidget* over);

    // Shown while anything is set; hidden when all is empty.
    void Set(const LiveIndicators& indicators);
    const LiveIndicators& Shown() const { return shown_; }
    // The red dot's centre in the overlay's parent, valid while a recording is shown.
    QPoint RecordingDotCentre() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Render();

    QWidget* over_;
    LiveIndicators shown_;
    QImage image_;
    QPoint dot_;  // in image_
};

}  // namespace quillo
