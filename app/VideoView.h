#pragma once
// The widget that shows the display model: each visible slot's RGB image
// stretched to its slot (nearest neighbour, like a colour-on-colour blit), the
// OSD line with its one-pixel outline, black and the logo in slots without a
// picture. The player thread asks for repaints through the model; the request
// is carried over to this thread as a queued call, coalesced while one is pending.
#include <QImage>
#include <QWidget>
#include <atomic>
#include <string>

#include "playback/DisplayWindow.h"

namespace quillo {

class VideoView : public QWidget {
    Q_OBJECT
public:
    explicit VideoView(DisplayWindow& model, QWidget* parent = nullptr);
    ~VideoView() override;

    DisplayWindow& Model() { return model_; }

    // Grabs the view as shown, puts it on the clipboard and writes it as a
    // 24-bit BMP file. 1 when the file was written.
    int SaveSnapshot(const std::string& fileName);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void RequestRepaint(int slot);
    void FlushRepaint();
    void LoadLogo();

    DisplayWindow& model_;
    // Bit n: slot n changed; bit 16: everything.
    std::atomic<uint32_t> dirty_{0};
    QImage logo_;
    int logoId_ = -1;
};

}  // namespace quillo
