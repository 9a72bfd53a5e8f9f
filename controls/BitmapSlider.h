#pragma once
// Horizontal slider drawn from bitmaps: a track (channel), optionally a second track for the part
// left of the thumb, a thumb and optionally a second thumb shown while dragging. One colour of
// each bitmap may be transparent. Moves are reported to the owner as posted (queued) signals.
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <cstdint>

namespace quillo {

// Message numbers of the two notifications (WM_USER + 0x24D1 / + 0x24D2), for owners that keep a
// table by number: the thumb is moving; the thumb was released or moved by a key.
constexpr int kSliderMovingMessage = 0x28D1;
constexpr int kSliderMovedMessage = 0x28D2;

// Colour argument meaning "the colour of the bitmap's pixel at (x, y)".
constexpr std::uint32_t kColourFromPixel = 0xFF000000u;
// Colours are given as 0x00BBGGRR, so magenta is 0xFF00FF either way.
constexpr std::uint32_t kMagenta = 0x00FF00FFu;

class BitmapSlider : public QWidget {
    Q_OBJECT
public:
    explicit BitmapSlider(int controlId, QWidget* parent = nullptr);
    ~BitmapSlider() override;

    int ControlId() const { return controlId_; }

    void SetRange(int minimum, int maximum, bool redraw = false);
    int GetRangeMin() const { return minimum_; }
    int GetRangeMax() const { return maximum_; }
    // Clamped to the maximum first, then to the minimum.
    void SetPos(int position);
    int GetPos() const { return position_; }
    void SetPageSize(int page) { page_ = page; }
    int GetPageSize() const { return page_; }
    void SetMargins(int left, int top, int right, int bottom);
    void SetDrawFocus(bool on, bool redraw = false);
    // At every paint the slider takes its width from the widget and stretches both tracks.
    void SetRemeasureWidth(bool on);
    bool RemeasureWidth() const { return remeasureWidth_; }
    void SetTooltip(const QString& text);

    // Bitmap id 0 removes the bitmaps. Returns false when a bitmap cannot be loaded.
    bool SetChannelBitmaps(int id, int activeId, bool transparent, std::uint32_t colour = kMagenta, int x = 0,
                           int y = 0);
    bool SetThumbBitmaps(int id, int activeId, bool transparent, std::uint32_t colour = kMagenta, int x = 0,
                         int y = 0);
    bool SetChannelImages(const QImage& channel, const QImage& active, bool transparent,
                          std::uint32_t colour = kMagenta, int x = 0, int y = 0);
    bool SetThumbImages(const QImage& thumb, const QImage& active, bool transparent, std::uint32_t colour = kMagenta,
                        int x = 0, int y = 0);
    void ClearChannel();
    void ClearThumb();

    // The x of the thumb's centre for position p.
    int PositionToPixel(int p) const;
    // The position a press at x would move the thumb to (its centre under the pointer).
    int ValueAt(int x) const;
    int SliderWidth() const { return TrackWidth(); }
    int SliderHeight() const { return height_; }
    QSize ThumbSize() const { return QSize(thumbWidth_, thumbHeight_); }
    bool IsDragging() const { return dragging_; }

signals:
    // Posted while the thumb is dragged.
    void PositionChanging(int controlId, int position);
    // Posted when the mouse button is released and after each key.
    void PositionChanged(int controlId, int position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int TrackWidth() const;
    void DragTo(int x);
    void Post(bool changed);
    int Clamp(int p) const;

    int controlId_;
    int minimum_ = 0;
    int maximum_ = 100;
    int position_ = 0;
    int page_ = 20;
    int width_ = 0;
    int height_ = 0;
    int thumbWidth_ = 0;
    int thumbHeight_ = 0;
    int marginLeft_ = 0, marginTop_ = 0, marginRight_ = 0, marginBottom_ = 0;
    QPixmap channel_, activeChannel_, thumb_, activeThumb_;
    bool channelTransparent_ = false;
    bool thumbTransparent_ = false;
    bool remeasureWidth_ = false;
    bool drawFocus_ = true;
    bool dragging_ = false;
    int dragOffset_ = 0;
};

}  // namespace quillo
