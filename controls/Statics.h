#pragma once
// Custom statics of the skinned windows: the caption that shows the skin behind its text, the
// status panel of the main window and the text progress bar.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>

namespace quillo {

// A text over the parent's background. The background under the static is copied once, at the
// first paint, and every later paint starts from that copy instead of asking the parent to
// repaint the area.
class TransparentStatic : public QWidget {
    Q_OBJECT
public:
    explicit TransparentStatic(QWidget* parent = nullptr);

    void SetText(const QString& text);
    QString Text() const { return text_; }
    void SetTextColor(const QColor& colour);
    QColor TextColor() const { return textColour_; }
    void SetAlignment(Qt::Alignment alignment);
    bool HasBackgroundCopy() const { return !background_.isNull(); }
    // The parent's picture under the text is copied again at the next paint; the parent calls
    // this when its background changes (a new window size stretches the skin).
    void RefreshBackground();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    QString text_;
    QColor textColour_{0x5c, 0x5c, 0x5c};
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
    QPixmap background_;
};

// Status line of the main window. Player display (kind 1): state icon, state text, time text.
// Network display (kind 2): connection label, four channel cells and a further indicator.
class StatusPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPlayerPanel = 1;
    static constexpr int kNetworkPanel = 2;

    explicit StatusPanel(QWidget* parent = nullptr);

    static constexpr int kStateTextLeft = 32;
    static constexpr int kTimeTextLeft = 132;
    static constexpr int kTextGap = 8;

    void SetTexts(const QString& stateText, const QString& timeText);
    // A text as the player display draws it in a box: the panel's font made smaller until the
    // whole line, descenders included, fits the box's height and the text its width; a text
    // that is too wide even at kMinTextPixels is cut short with an ellipsis.
    static constexpr int kMinTextPixels = 9;
    struct FittedText {
        QFont font;
        QString text;
    };
    FittedText FitText(const QString& text, int width, int height) const;
    // Where the time text starts in the player display, after the state text.
    int TimeTextLeft() const;
    QString StateText() const { return stateText_; }
    QString TimeText() const { return timeText_; }

    void SetConnectionState(int state);
    int ConnectionState() const { return connectionState_; }
    void SetPlayerState(int state);
    int PlayerState() const { return playerState_; }
    void SetPanelKind(int kind);
    int PanelKind() const { return panelKind_; }
    void SetStripBitmap(int resourceId);
    void SetStripImage(const QImage& strip);
    // mask index 1..5, bit n = channel n.
    // Network panel: what the live view is doing, drawn in the panel's free space, the
    // recording (a red dot, its time and size) on the left, the rest on the right.
    void SetLiveTexts(const QString& recording, const QString& live);
    QString LiveRecordingText() const { return liveRecording_; }
    QString LiveText() const { return live_; }
    void SetChannelMask(int index, std::uint16_t mask);
    std::uint16_t ChannelMask(int index) const;
    // Targets for the strip's dark blue, light blue and black; the third is also the background.
    void SetColourMap(const QColor& darkBlue, const QColor& lightBlue, const QColor& black);
    void SetTextColor(const QColor& colour);
    void SetPanelFont(const QFont& font);
    QFont PanelFont() const { return font_; }

    // Rows of the strip the panel draws from.
    static int StateIconRow(int playerState);
    int ChannelCellRow(int channel) const;
    int LastIndicatorRow() const;

    // The strip's own colours that the colour map replaces.
    static const QColor kStripDarkBlue;
    static const QColor kStripLightBlue;
    static const QColor kStripBlack;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QImage& MappedStrip();

    int connectionState_ = 0;
    QString liveRecording_, live_;
    std::array<std::uint16_t, 5> masks_{};
    int stripId_ = 0;
    QImage strip_;
    QImage mapped_;
    bool mappedValid_ = false;
    QFont font_;
    int playerState_ = 0;
    int panelKind_ = kNetworkPanel;
    QString stateText_;
    QString timeText_;
    std::array<QColor, 3> colourMap_;
    QColor textColour_{0x00, 0xff, 0x00};
};

// Progress bar that draws its own bar and a percentage or a text, in two colours: one over the
// bar, one over the background. It repaints only when the bar's width in pixels changes.
class TextProgressCtrl : public QWidget {
    Q_OBJECT
public:
    explicit TextProgressCtrl(QWidget* parent = nullptr);

    // Returns the previous position.
    int SetPos(int position);
    int Pos() const { return position_; }
    void SetRange(int minimum, int maximum);
    int Minimum() const { return minimum_; }
    int Maximum() const { return maximum_; }
    void SetText(const QString& text);
    QString Text() const { return text_; }
    void SetShowText(bool on);
    void SetBarColor(const QColor& c) { barColour_ = c; update(); }
    void SetBackgroundColor(const QColor& c) { backColour_ = c; update(); }
    void SetTextColors(const QColor& overBackground, const QColor& overBar);
    QColor BarColor() const { return barColour_; }
    QColor BackgroundColor() const { return backColour_; }
    QColor TextColorOverBackground() const { return textBackColour_; }
    QColor TextColorOverBar() const { return textBarColour_; }
    int BarWidth() const;
    // The text drawn: the control's text, else the truncated percentage.
    QString DisplayText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int position_ = 0;
    int maximum_ = 100;
    int minimum_ = 0;
    QString text_;
    bool showText_ = true;
    int lastBarWidth_ = -1;
    QColor barColour_{0x00, 0x00, 0xff};
    QColor backColour_{0xff, 0xff, 0xff};
    QColor textBackColour_{0xff, 0x00, 0x00};
    QColor textBarColour_{0xff, 0x00, 0x00};
};

}  // namespace quillo
