#pragma once
// The widget that shows the display model: each visible slot's RGB image
// stretched to its slot (nearest neighbour, like a colour-on-colour blit), the
// OSD line with its one-pixel outline, black and the logo in slots without a
// picture. The player thread asks for repaints through the model; the request
// is carried over to this thread as a queued call, coalesced while one is pending.
//
// While the accelerated path is wanted, a GLVideoView child covers this widget and draws the
// same model; this widget then only hosts it, shows and hides it with the request, and falls
// back to painting itself whenever that path is off or fails.
#include <QFont>
#include <QImage>
#include <QStringList>
#include <QWidget>
#include <atomic>
#include <string>

#include "playback/DisplayWindow.h"

namespace quillo {

class GLVideoView;

class VideoView : public QWidget {
    Q_OBJECT
public:
    explicit VideoView(DisplayWindow& model, QWidget* parent = nullptr);
    ~VideoView() override;

    DisplayWindow& Model() { return model_; }
    // The accelerated view while there is one (created when the path is first wanted).
    GLVideoView* Accelerated() const { return accelerated_; }
    // Makes the accelerated view now if its path is wanted. Called before the window is first
    // shown: a window that gets its first OpenGL child while it is on screen is made anew as an
    // OpenGL-composited one, and comes up again on top of the boxes open over it.
    void PrepareAccelerated() { SyncAccelerated(); }

    // Grabs the view as shown, puts it on the clipboard and writes it as a
    // 24-bit BMP file. True when the file was written; otherwise *error says why. A file already
    // under the name is never replaced.
    bool SaveSnapshot(const std::string& fileName, std::string* error = nullptr);

    // Why the accelerated display is asked for and not drawing, in the viewer's language: the
    // reason, a line break, what is shown instead. Empty while it draws or is not asked for.
    QString AcceleratedProblem() const;

signals:
    // A left double-click toggled single and multi-slot view (sent after every one).
    void layoutToggled();
    // The accelerated display cannot draw, for this reason (AcceleratedProblem); sent once for
    // each reason in a run.
    void acceleratedUnavailable(const QString& reason);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void RequestRepaint(int slot);
    void FlushRepaint();
    // Shows or hides the accelerated view with the request; true while it draws.
    bool SyncAccelerated();

    DisplayWindow& model_;
    // Bit n: slot n changed; bit 16: everything.
    std::atomic<uint32_t> dirty_{0};
    QImage logo_;
    int logoId_ = -1;
    GLVideoView* accelerated_ = nullptr;
    QStringList noticed_;
};

}  // namespace quillo
