/*
 * Draws a list of items with icons and marked-up text, and reports a double click on an enabled
 * one. The text lives in the QListWidget row, the image and flags in records_, and only the row
 * number joins them, so rows are to be added with AddItem and emptied with ResetContent to keep
 * both in step. The delegate takes row heights from MeasureItem and, at paint, combines the record
 * with the text as cut up by SplitMarkup. A change of width or icons runs the layout again.
 */
#include "controls/IconListBox.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>

#include <algorithm>

namespace quillo {

namespace {
constexpr int kTextFlags = Qt::TextWordWrap | Qt::TextExpandTabs | Qt::AlignLeft | Qt::AlignTop;
}

QColor MarkerColour(QChar marker) {
    switch (marker.unicode()) {
    case '@': return QColor(18, 160, 249);
    case '#': return QColor(133, 194, 0);
    case '&': return QColor(252, 202, 0);
    case '*': return QColor(241, 18, 0);
    default: return QColor(0, 0, 0);
    }
}

// Cuts at the outermost pair of each character and drops what lies between the last "$" and the
// first marker. "Ann$12$ @on@\nnext" has "$" at 3 and 6 and "@" at 8 and 11, which gives lead
// "Ann", dollar "12", coloured "on" and rest "\nnext". A single "$" or marker leaves its piece
// empty, and without a "$" markers are not looked for.
MarkupParts SplitMarkup(const QString& text) {
    MarkupParts parts;
    const int first = text.indexOf(QLatin1Char('$'));
    if (first < 0) {
        parts.rest = text;
        return parts;
    }
    const int last = text.lastIndexOf(QLatin1Char('$'));
    parts.hasDollar = true;
    parts.lead = text.left(first);
    parts.dollar = last > first ? text.mid(first + 1, last - first - 1) : QString();
    int restFrom = last + 1;
    // The order of this list decides, not the order in the text: if both "#" and "@" occur, "@" is
    // used and "#" stays an ordinary character.
    for (QChar marker : {QLatin1Char('@'), QLatin1Char('#'), QLatin1Char('&'), QLatin1Char('*')}) {
        const int a = text.indexOf(marker);
        if (a < 0)
            continue;
        const int b = text.lastIndexOf(marker);
        parts.marker = marker;
        parts.colour = MarkerColour(marker);
        parts.coloured = b > a ? text.mid(a + 1, b - a - 1) : QString();
        restFrom = b + 1;
        break;
    }
    parts.rest = text.mid(restFrom);
    return parts;
}

class IconListDelegate : public QStyledItemDelegate {
public:
    explicit IconListDelegate(IconListBox* list) : QStyledItemDelegate(list), list_(list) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        return QSize(list_->viewport()->width(), list_->MeasureItem(index.row()));
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const ItemRecord* record = list_->Record(index.row());
        if (!record)
            return;
        const QString text = index.data(Qt::DisplayRole).toString();
        const bool selected = option.state & QStyle::State_Selected;
        const bool disabled = !(option.state & QStyle::State_Enabled) || (record->flags & kItemDisabled);
        const bool focus = option.state & QStyle::State_HasFocus;
        const bool hasIcons = !list_->icons_.empty();
        const QRect item = option.rect;
        // The 6 extra pixels are 3 on each side of the icon. An image index out of range draws no
        // icon but keeps the area, so texts stay in line.
        const int iconAreaWidth = hasIcons ? list_->iconSize_.width() + 6 : 0;
        const QRect iconArea(item.left(), item.top(), iconAreaWidth, item.height());
        const QRect textArea(item.left() + iconAreaWidth, item.top(), item.width() - iconAreaWidth, item.height());
        const QPalette& pal = option.palette;
        const QColor window = pal.color(QPalette::Base);
        const QColor highlight = pal.color(QPalette::Highlight);

        p->save();
        p->setFont(list_->font());
        // Text area first, then the icon area, then the icon.
        p->fillRect(textArea, disabled ? window : (selected ? highlight : window));
        p->fillRect(iconArea, selected && !disabled ? highlight : window);
        if (hasIcons && record->image >= 0 && record->image < int(list_->icons_.size())) {
            const QPixmap& icon = list_->icons_[record->image];
            const QPoint at(iconArea.left() + 3, iconArea.top() + 2);
            if (disabled) {
                QStyleOption opt;
                opt.palette = pal;
                p->drawPixmap(at, list_->style()->generatedIconPixmap(QIcon::Disabled, icon, &opt));
            } else {
                p->drawPixmap(at, icon);
            }
        }

        const QFontMetrics metrics(list_->font());
        const QRect measured = metrics.boundingRect(textArea, kTextFlags, text);
        // Centres the text block vertically: a text 24 high in an item 40 high starts 8 below the
        // top.
        const QRect textRect = textArea.adjusted(0, (textArea.height() - measured.height()) / 2, 0, 0);
        const QColor black = disabled ? pal.color(QPalette::Disabled, QPalette::Text) : QColor(0, 0, 0);
        const MarkupParts parts = SplitMarkup(text);
        p->setPen(black);
        if (parts.hasDollar) {
            p->drawText(textRect, kTextFlags, parts.lead);
            const int afterLead = textRect.left() + metrics.horizontalAdvance(parts.lead);
            p->drawText(textRect.adjusted(afterLead - textRect.left(), 0, 0, 0), kTextFlags, parts.dollar);
            const int afterDollar = afterLead + metrics.horizontalAdvance(parts.dollar);
            if (!parts.marker.isNull()) {
                p->setPen(disabled ? black : parts.colour);
                // The 5 pixels stand for the dropped characters before the marker. With the text
                // at x 22, a lead 30 wide and a dollar part 12 wide, the pieces start at 22, 52
                // and 69 for the coloured one.
                p->drawText(textRect.adjusted(afterDollar + 5 - textRect.left(), 0, 0, 0), kTextFlags, parts.coloured);
                p->setPen(black);
            }
        }
        // Drawn from the same corner as the lead; the line break that opens the rest of a
        // marked-up text moves it to the second line.
        p->drawText(textRect, kTextFlags, parts.rest);

        if (focus && !disabled) {
            QStyleOptionFocusRect fr;
            fr.rect = item;
            fr.palette = pal;
            fr.state = QStyle::State_KeyboardFocusChange;
            list_->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &fr, p, list_);
        }
        p->restore();
    }

private:
    IconListBox* list_;
};

IconListBox::IconListBox(QWidget* parent) : QListWidget(parent) {
    QFont f;
    f.setFamilies({QStringLiteral("SimSun"), QStringLiteral("DejaVu Sans")});
    f.setPointSize(9);
    setFont(f);
    // A view does not own its delegate; passing the list as parent gets it deleted.
    setItemDelegate(new IconListDelegate(this));
    // Item texts are black and coloured on the highlight; a pale highlight keeps both readable
    // (a saturated blue one hides the blue "@" text completely).
    QPalette pal = palette();
    pal.setColor(QPalette::Highlight, QColor(0xcd, 0xe3, 0xf5));
    pal.setColor(QPalette::HighlightedText, Qt::black);
    setPalette(pal);
    setUniformItemSizes(false);
    setResizeMode(QListView::Adjust);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

IconListBox::~IconListBox() = default;

void IconListBox::SetImageList(const std::vector<QPixmap>& icons) {
    icons_ = icons;
    // The first icon sets the size for the whole list, so the icons should share one size.
    iconSize_ = icons_.empty() ? QSize(0, 0) : icons_.front().size();
    doItemsLayout();
    viewport()->update();
}

int IconListBox::AddItem(const QString& text, int image) {
    auto* item = new QListWidgetItem(text);
    addItem(item);
    const int index = row(item);
    if (index < 0)
        return -1;
    if (int(records_.size()) <= index)
        records_.resize(index + 1);
    // The vector only grows here, so a slot that already existed may hold an older item's data and
    // is reset.
    records_[index] = ItemRecord{};
    records_[index].image = image;
    return index;
}

void IconListBox::ResetContent() {
    records_.clear();
    clear();
}

// Null unless both the record and its row exist. The pointer goes stale once AddItem grows the
// vector or ResetContent clears it, so it is not to be kept.
ItemRecord* IconListBox::Record(int index) {
    return index >= 0 && index < int(records_.size()) && index < count() ? &records_[index] : nullptr;
}

const ItemRecord* IconListBox::Record(int index) const {
    return index >= 0 && index < int(records_.size()) && index < count() ? &records_[index] : nullptr;
}

void IconListBox::SetItemDisabled(int index, bool disabled) {
    if (ItemRecord* r = Record(index)) {
        // Only bit 0 changes: flags 5 become 4 on enabling. The Qt item flags are untouched;
        // painting and double clicks read this bit.
        r->flags = disabled ? (r->flags | kItemDisabled) : (r->flags & ~kItemDisabled);
        viewport()->update();
    }
}

bool IconListBox::IsItemDisabled(int index) const {
    const ItemRecord* r = Record(index);
    return r && (r->flags & kItemDisabled);
}

// A text 24 high beside an icon 32 high gives max(24, 36) + 4 = 40; without an image list it gives
// 28.
int IconListBox::ItemHeightFor(int textHeight, int iconHeight, bool hasImageList) {
    int h = textHeight;
    if (hasImageList)
        h = std::max(h, iconHeight + 4);
    return h + 4;
}

int IconListBox::MeasureItem(int index) const {
    const QListWidgetItem* it = item(index);
    const QString text = it ? it->text() : QString();
    // The viewport can have no width before it is laid out, and the great height below leaves
    // wrapped text unlimited.
    const int width = std::max(1, viewport()->width());
    const QRect r = QFontMetrics(font()).boundingRect(QRect(0, 0, width, 100000), kTextFlags, text);
    return ItemHeightFor(r.height(), iconSize_.height(), !icons_.empty());
}

void IconListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // Checked before the base call, so a disabled row does not raise QListWidget's own
    // double-click signals either.
    if (index.isValid() && IsItemDisabled(index.row()))
        return;  // a disabled item cannot be chosen
    QListWidget::mouseDoubleClickEvent(event);
    if (index.isValid())
        emit ItemChosen(index.row());
}

void IconListBox::resizeEvent(QResizeEvent* event) {
    QListWidget::resizeEvent(event);
    doItemsLayout();  // item heights depend on the width
}

}  // namespace quillo
