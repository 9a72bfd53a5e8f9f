#pragma once
// Button drawn from one image of a horizontal strip: normal, pressed (also checked), hot,
// disabled, and in five-image strips a mask (black where the image is drawn, white where the
// window behind shows). Push button, check box or radio button; the widget is one image in size.
#include <QColor>
#include <QEvent>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <array>

namespace quillo {

enum class ButtonKind { Push = 0, CheckBox = 2, Radio = 4 };

// Posted to the other radio buttons of a group when one of them is checked (WM_USER + 0x100).
constexpr int kGroupUncheckEvent = QEvent::User + 0x100;

class BitmapButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kNormalImage = 0;
    static constexpr int kPressedImage = 1;
    static constexpr int kHotImage = 2;
    static constexpr int kDisabledImage = 3;

    BitmapButton(int controlId, QWidget* parent = nullptr, ButtonKind kind = ButtonKind::Push);

    int ControlId() const { return controlId_; }
    ButtonKind Kind() const { return kind_; }
    void SetKind(ButtonKind kind);
    // Radio buttons with the same parent and group number uncheck each other.
    void SetGroup(int group) { group_ = group; }
    int Group() const { return group_; }

    // Loads the strip; the button is resized to one image (strip width / 5 or / 4) without moving.
    bool SetBitmap(int resourceId, bool drawEdge = false, int focusInset = 0, bool fiveImages = true);
    bool SetStrip(const QImage& strip, bool drawEdge = false, int focusInset = 0, bool fiveImages = true);
    QSize ImageSize() const { return imageSize_; }
    bool FiveImages() const { return fiveImages_; }

    // An empty text is ignored.
    void SetTooltip(const QString& text);
    void SetText(const QString& text);
    QString Text() const { return text_; }
    void SetTextColor(const QColor& colour);

    void SetCheck(bool checked);
    bool GetCheck() const { return checked_; }

    // State, for the owner and for tests.
    bool IsHot() const { return hot_; }
    bool IsTracking() const { return tracking_; }
    bool IsShownPressed() const { return shownPressed_; }
    // The image the next paint draws (kNormalImage ... kDisabledImage).
    int CurrentImage() const;

signals:
    void Clicked(int controlId);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ApplyCheckRule();
    void SetShownPressed(bool pressed);

    int controlId_;
    ButtonKind kind_;
    int group_ = 0;
    bool checked_ = false;
    bool fiveImages_ = false;
    QSize imageSize_;
    std::array<QPixmap, 4> images_;
    bool drawEdge_ = false;
    int focusInset_ = 0;
    QColor textColour_;
    QString text_;
    bool hot_ = false;
    bool tracking_ = false;
    bool shownPressed_ = false;
    bool spaceDown_ = false;
};

}  // namespace quillo
