#pragma once
// Owner-drawn list whose items carry an icon and a two-line text with colour markup:
//   lead$number$ <c>coloured<c>\nsecond line
// where <c> is "@" (blue), "#" (green), "&" (amber) or "*" (red).
#include <QColor>
#include <QListWidget>
#include <QPixmap>
#include <QString>

#include <vector>

namespace quillo {

struct ItemRecord {
    int value1 = 0;
    int value2 = 0;
    int image = 0;
    int textFormat = 0;
    int flags = 0;  // bit 0: disabled
};

constexpr int kItemDisabled = 1;

// The pieces of an item text. Without a "$" the whole text is `rest`, drawn in black.
struct MarkupParts {
    QString lead;       // before the first "$"
    QString dollar;     // between the first and the last "$"
    QChar marker;       // the colour character found, or null
    QString coloured;   // between the first and the last marker
    QColor colour;      // the marker's colour
    QString rest;       // after the last marker (or the last "$"); starts the second line
    bool hasDollar = false;
};

MarkupParts SplitMarkup(const QString& text);
QColor MarkerColour(QChar marker);

class IconListBox : public QListWidget {
    Q_OBJECT
public:
    explicit IconListBox(QWidget* parent = nullptr);
    ~IconListBox() override;

    // An empty list means no image list: no icon area.
    void SetImageList(const std::vector<QPixmap>& icons);
    QSize IconSize() const { return iconSize_; }
    // Returns the new item's index, or -1.
    int AddItem(const QString& text, int image);
    void ResetContent();
    ItemRecord* Record(int index);
    const ItemRecord* Record(int index) const;
    void SetItemDisabled(int index, bool disabled);
    bool IsItemDisabled(int index) const;

    // Height of an item: its wrapped text in the list's width, at least icon + 4, then + 4.
    int MeasureItem(int index) const;
    static int ItemHeightFor(int textHeight, int iconHeight, bool hasImageList);

signals:
    // A double click on an item that is not disabled.
    void ItemChosen(int index);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class IconListDelegate;
    std::vector<QPixmap> icons_;
    QSize iconSize_{0, 0};
    std::vector<ItemRecord> records_;
};

}  // namespace quillo
