#pragma once
// A static text that is a web link: link, visited and hover colours, underline while the pointer
// is over it, a hand cursor, the address as tooltip; a click opens the address with the desktop's
// handler for web pages.
#include <QBasicTimer>
#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>

namespace quillo {

class HyperlinkStatic : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLeaveTimerMs = 100;
    // Result codes of an opener, as the system's "open" call gives them: above 32 is success.
    static constexpr int kOpenSucceeded = 33;
    static constexpr int kNoAssociation = 31;

    // Opens an address; returns a result code (above 32 for success).
    using Opener = std::function<int(const QString& address)>;

    explicit HyperlinkStatic(const QString& text = QString(), QWidget* parent = nullptr);

    // The text is also the address.
    void SetText(const QString& text);
    QString Text() const { return text_; }
    QString Address() const { return address_; }
    void SetAlignment(Qt::Alignment alignment);
    // When on (the default), the control is resized to its text whenever the text changes.
    void SetAdjustSize(bool on);
    void SetColours(const QColor& link, const QColor& visited, const QColor& hover);
    QColor CurrentColour() const;
    bool IsHovering() const { return hovering_; }
    bool IsVisited() const { return visited_; }
    void SetOpener(Opener opener) { opener_ = std::move(opener); }

    // Opens the address; on failure beeps and shows the error through the user-message sink.
    bool Open();
    // "Unable to open hyperlink:\n\n" and the text for the code.
    static QString ErrorMessage(int code);
    static QString ErrorText(int code);

signals:
    void Opened(const QString& address);

protected:
    void paintEvent(QPaintEvent* event) override;
    // The text's size, so that a layout gives the control room for it (without it, none).
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void StartHover();
    void EndHover();
    void FitToText();

    QString text_;
    QString address_;
    QColor linkColour_{0, 0, 238};
    QColor visitedColour_{85, 26, 139};
    QColor hoverColour_{255, 0, 0};
    bool hovering_ = false;
    bool visited_ = false;
    bool adjustSize_ = true;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
    QBasicTimer leaveTimer_;
    Opener opener_;
};

}  // namespace quillo
