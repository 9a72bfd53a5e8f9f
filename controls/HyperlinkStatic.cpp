/*
 * Draws a clickable line of text and opens it as an address. Pointer moves and enter events switch
 * the hover state on; a leave event, a repeating timer or a click switches it off, and painting
 * derives colour and underline from that state. A left-button release inside the widget runs the
 * replaceable opener, whose integer result decides between marking the link visited and showing an
 * error. Size is measured with the underlined font, so hovering never needs a new layout.
 */
#include "controls/HyperlinkStatic.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>
#include <QUrl>

#include "platform/UserMessages.h"

namespace quillo {

HyperlinkStatic::HyperlinkStatic(const QString& text, QWidget* parent) : QWidget(parent) {
    // Without tracking, Qt sends move events only while a button is held, and a plain move could
    // not start the hover.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    // QDesktopServices reports only true or false, so the result is mapped to 33 or 31, on either
    // side of the limit of 32 that Open tests.
    opener_ = [](const QString& address) {
        const QUrl url = QUrl::fromUserInput(address);
        return url.isValid() && QDesktopServices::openUrl(url) ? kOpenSucceeded : kNoAssociation;
    };
    SetText(text);
}

void HyperlinkStatic::SetText(const QString& text) {
    text_ = text;
    address_ = text;
    setToolTip(address_);
    if (adjustSize_)
        FitToText();
    update();
}

// Only repaints; the new alignment affects the geometry at the next FitToText.
void HyperlinkStatic::SetAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

void HyperlinkStatic::SetAdjustSize(bool on) {
    adjustSize_ = on;
    if (on)
        FitToText();
}

void HyperlinkStatic::SetColours(const QColor& link, const QColor& visited, const QColor& hover) {
    linkColour_ = link;
    visitedColour_ = visited;
    hoverColour_ = hover;
    update();
}

// Hover takes precedence over visited, so a visited link still reacts to the pointer.
QColor HyperlinkStatic::CurrentColour() const {
    if (hovering_)
        return hoverColour_;
    return visited_ ? visitedColour_ : linkColour_;
}

QSize HyperlinkStatic::sizeHint() const {
    QFont underlined = font();
    underlined.setUnderline(true);
    // An empty text is measured as one space, which keeps the height of a text line.
    return QFontMetrics(underlined).size(Qt::TextSingleLine, text_.isEmpty() ? QStringLiteral(" ") : text_);
}

// The control takes its text's size; the edge that the alignment holds still stays where it is.
void HyperlinkStatic::FitToText() {
    QFont underlined = font();
    underlined.setUnderline(true);
    const QFontMetrics metrics(underlined);
    const QSize text = metrics.size(Qt::TextSingleLine, text_.isEmpty() ? QStringLiteral(" ") : text_);
    QRect r = geometry();
    const int oldCentreY = r.center().y();
    const int oldCentreX = r.center().x();
    const int oldRight = r.right();
    r.setSize(text);
    // setSize keeps the top left corner, so the centre is restored here. With top 10 and height 20
    // the centre row is 19; a text 16 high then gets top 19 - 8 = 11.
    if (alignment_ & Qt::AlignVCenter)
        r.moveTop(oldCentreY - text.height() / 2);
    if (alignment_ & Qt::AlignRight)
        r.moveRight(oldRight);
    else if (alignment_ & Qt::AlignHCenter)
        r.moveLeft(oldCentreX - text.width() / 2);
    setGeometry(r);
}

void HyperlinkStatic::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    QFont f = font();
    f.setUnderline(hovering_);
    p.setFont(f);
    p.setPen(CurrentColour());
    p.drawText(rect(), int(alignment_) | Qt::TextSingleLine, text_);
}

// Called for every pointer move. The early return avoids a repaint each time and keeps the running
// timer from being restarted, which would put off its check for as long as the pointer moves.
void HyperlinkStatic::StartHover() {
    if (hovering_)
        return;
    hovering_ = true;
    update();
    // The leave event is not always delivered (pointer leaving through a child, a grab), so a
    // timer checks where the pointer is as well.
    leaveTimer_.start(kLeaveTimerMs, this);
}

// Leave event, timer and click may all arrive here for one hover; repeated calls are harmless and
// repaint once.
void HyperlinkStatic::EndHover() {
    leaveTimer_.stop();
    if (!hovering_)
        return;
    hovering_ = false;
    update();
}

void HyperlinkStatic::mouseMoveEvent(QMouseEvent* event) {
    StartHover();
    QWidget::mouseMoveEvent(event);
}

void HyperlinkStatic::enterEvent(QEnterEvent* event) {
    StartHover();
    QWidget::enterEvent(event);
}

void HyperlinkStatic::leaveEvent(QEvent* event) {
    EndHover();
    QWidget::leaveEvent(event);
}

void HyperlinkStatic::timerEvent(QTimerEvent* event) {
    if (event->timerId() != leaveTimer_.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    // The timer keeps firing while the pointer is inside; EndHover stops it.
    if (!rect().contains(mapFromGlobal(QCursor::pos())))
        EndHover();
}

void HyperlinkStatic::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        // Hover ends before the opener runs, so the link is not left in its hover look while the
        // page opens or an error is shown.
        EndHover();
        Open();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

bool HyperlinkStatic::Open() {
    // Calling an empty std::function would throw, so a missing opener counts as code 31 and takes
    // the error path.
    const int result = opener_ ? opener_(address_) : kNoAssociation;
    if (result > 32) {
        visited_ = true;
        update();
        emit Opened(address_);
        return true;
    }
    QApplication::beep();
    Messages().Show(ErrorMessage(result).toStdString());
    return false;
}

// Codes without a case get their number in the text: 7 gives "Unknown Error (7) occurred."
QString HyperlinkStatic::ErrorText(int code) {
    switch (code) {
    case 0: return QStringLiteral("The operating system is out\nof memory or resources.");
    case 2: return QStringLiteral("The specified file was not found.");
    case 3: return QStringLiteral("The specified path was not found.");
    case 5: return QStringLiteral("The operating system denied\naccess to the specified file.");
    case 8: return QStringLiteral("There was not enough memory to complete the operation.");
    case 11: return QStringLiteral("The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).");
    case 26: return QStringLiteral("A sharing violation occurred. ");
    case 27: return QStringLiteral("The filename association is\nincomplete or invalid.");
    case 28: return QStringLiteral("The DDE transaction could not\nbe completed because the request timed out.");
    case 29: return QStringLiteral("The DDE transaction failed.");
    case 30:
        return QStringLiteral(
            "The DDE transaction could not\nbe completed because other DDE transactions\nwere being processed.");
    case 31: return QStringLiteral("There is no application associated\nwith the given filename extension.");
    case 32: return QStringLiteral("The specified dynamic-link library was not found.");
    default: return QStringLiteral("Unknown Error (%1) occurred.").arg(code);
    }
}

QString HyperlinkStatic::ErrorMessage(int code) {
    return QStringLiteral("Unable to open hyperlink:\n\n") + ErrorText(code);
}

}  // namespace quillo
