#pragma once
// The on-screen display over the video, as media players have it: after a seek, a step, a speed,
// volume or mute key, a few lines (where the picture is in the recording, the play direction and
// speed, the volume) shown in the top-left corner for a second, also in full screen; and the key
// list, shown until it is asked for again or Escape is pressed. It is a sibling drawn over the
// video view, not part of it, so that snapshots of the view never contain it. It takes no mouse
// input: clicks, double-clicks and the wheel reach the video below.
#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>

#include "stream/StreamBlock.h"

namespace quillo {

// "17:00:39 +3": the picture's recording time and its place among the pictures of that second
// (0 for the first); the time alone when the place is not known (place < 0).
QString OsdPositionText(const SystemTime& time, int place);
// The play state as the display reads it: "PLAY x 1.0", "REV x 2.0", "PAUSE", ...
QString OsdStateText(int state, double speed);
// The volume as a percentage of the volume slider's range, muted or not.
QString OsdVolumeText(int volume, bool muted);

class OsdOverlay : public QWidget {
    Q_OBJECT
public:
    // Drawn over `over` (the video view), a child of its parent that follows its place and size.
    explicit OsdOverlay(QWidget* over);

    using Lines = std::function<QStringList()>;
    // Shows what lines() gives for durationMs from now, asking again every refresh so that a
    // position the player is still moving to appears as soon as it is there.
    void Flash(Lines lines, int durationMs = 1000);
    void ToggleKeyList(const QString& text);
    void HideKeyList();
    bool KeyListShown() const { return !keyList_.isEmpty(); }
    // What is drawn now (empty while nothing is shown).
    QStringList ShownLines() const { return isVisible() ? shown_ : QStringList(); }
    QString KeyListText() const { return keyList_; }
    // Milliseconds from the last Flash to the first paint that drew its lines (-1: not yet drawn).
    qint64 LastFlashToPaintMs() const { return flashToPaintMs_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Refresh();
    void Expire();
    // The overlay shows (and uncovers the video below) only where it draws: the lines' box, or
    // all of it while the key list is shown. A key's display then repaints a corner of the
    // video, not the whole of it.
    void UpdateMask();
    QFont LinesFont() const;
    QRect LinesRect(const QStringList& lines) const;

    QWidget* over_;
    Lines lines_;
    QStringList shown_;
    QString keyList_;
    QTimer refresh_;
    QTimer expire_;
    QElapsedTimer sinceFlash_;
    qint64 flashToPaintMs_ = -1;
    bool flashPending_ = false;
};

}  // namespace quillo
