#pragma once
// Borderless dialog drawn from a skin bitmap: the bitmap's corners are copied and its edges
// stretched over the client area, the window is clipped to a rounded rectangle, and any free
// point of the client area drags the window.
#include <QDialog>
#include <QImage>
#include <QPixmap>
#include <QPoint>

#include <array>

namespace quillo {

struct SkinPiece {
    QRect dest;
    QRect source;
    bool stretch;
};

// The eight pieces for a client of `client` size and a skin of `bitmap` size: four corners
// (copied), then the bottom, top, left and right edges (stretched from a tenth of the bitmap).
// The middle is left to the window's children.
std::array<SkinPiece, 8> SkinPieces(QSize client, QSize bitmap);

class SkinnedDialog : public QDialog {
    Q_OBJECT
public:
    explicit SkinnedDialog(QWidget* parent = nullptr);
    ~SkinnedDialog() override;

    // Returns false when the bitmap does not exist; the dialog is then drawn without a skin.
    bool SetBackgroundBitmap(int resourceId);
    bool SetBackgroundImage(const QImage& image);
    void SetCornerSize(int width, int height);
    void SetDragByClient(bool on) { dragByClient_ = on; }
    bool DragByClient() const { return dragByClient_; }
    bool HasBackground() const { return !skin_.isNull(); }
    QSize BitmapSize() const { return skin_.size(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    // Arms a window drag for a press on a free point; derived windows call this from their own
    // press handler for points that are not theirs. The drag starts once the pointer has moved a
    // few pixels, so clicks and double clicks on the free area still reach the window.
    void StartWindowDrag(QMouseEvent* event);

private:
    void ComposeBackground();
    void UpdateRegion();

    bool dragByClient_ = true;
    QImage skin_;
    QPixmap composed_;  // the skin laid out for the current size, copied on every paint
    int cornerWidth_ = 0;
    int cornerHeight_ = 0;
    bool dragArmed_ = false;
    QPoint dragPressGlobal_;
    bool manualDrag_ = false;
    QPoint manualDragOffset_;
};

}  // namespace quillo
