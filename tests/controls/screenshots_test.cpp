// Renders the controls into PNG files for looking at them: set QUILLO_SHOTS_DIR to a folder.
// Without it the test is skipped. The window is laid out the way the main window lays itself out
// (design frame 608 x 300, bottom rows anchored to the bottom edge), so the art can be judged in
// place at its real size.
#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>

#include "QtTestSupport.h"
#include "controls/BitmapButton.h"
#include "controls/BitmapSlider.h"
#include "controls/HyperlinkStatic.h"
#include "controls/IconListBox.h"
#include "controls/Resources.h"
#include "controls/SkinnedDialog.h"
#include "controls/Statics.h"

namespace quillo {
namespace {

// An empty result covers both an unset and a blank variable; the test takes it as the sign to
// skip.
QString ShotsDir() {
    return qEnvironmentVariable("QUILLO_SHOTS_DIR");
}

// The fast transformation repeats whole pixels instead of blending them, so an enlarged shot still
// shows the exact art. A failed ASSERT_TRUE leaves just this helper, and the calling test goes on
// to its next picture.
void Save(QWidget* w, const QString& name, int scale = 1) {
    QImage image = w->grab().toImage();
    if (scale > 1)
        image = image.scaled(image.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    ASSERT_TRUE(image.save(QDir(ShotsDir()).filePath(name + ".png")));
}

// x and y are positions in the design frame, and anchor tells which of them follow the window
// size: 0 neither, 2 x, 3 y, 5 both. network names the mode a row belongs to, but BuildWindow
// looks at it for anchors 3 and 5 and shows the other rows in both modes.
struct Row {
    int id, bitmap, frames, anchor, x, y;
    bool network;
};

// Button table and layout rows of the main window that carry a bitmap.
const Row kRows[] = {
    {1676, 393, 5, 0, 12, 4, false},     {1672, 261, 4, 2, 567, 6, false},    {1674, 264, 4, 2, 584, 6, false},
    {32776, 281, 5, 3, 10, 262, false},  {32791, 230, 5, 3, 49, 262, false},  {32804, 282, 5, 3, 80, 262, false},
    {32793, 237, 5, 3, 111, 262, false}, {32789, 227, 5, 3, 142, 262, false}, {32792, 236, 5, 3, 173, 262, false},
    {32788, 200, 5, 3, 204, 262, false}, {32790, 231, 5, 3, 235, 262, false}, {1253, 242, 5, 3, 274, 262, false},
    {1694, 300, 5, 3, 305, 262, false},  {32796, 245, 5, 3, 336, 262, false}, {32846, 306, 5, 3, 10, 262, true},
    {32848, 227, 5, 3, 49, 262, true},   {32849, 230, 5, 3, 80, 262, true},   {32850, 200, 5, 3, 111, 262, true},
    {32851, 231, 5, 3, 142, 262, true},  {32852, 326, 5, 3, 173, 262, true},  {32853, 316, 5, 3, 204, 262, true},
    {32854, 245, 5, 3, 243, 262, true},  {32855, 308, 5, 3, 274, 262, true},  {32856, 309, 5, 3, 305, 262, true},
    {32857, 310, 5, 3, 336, 262, true},  {32858, 311, 5, 3, 367, 262, true},  {32859, 312, 5, 3, 406, 262, true},
    {32860, 313, 5, 3, 437, 262, true},  {32861, 314, 5, 3, 468, 262, true},  {32862, 315, 5, 3, 499, 262, true},
    {32787, 371, 5, 5, 516, 229, false}, {32787, 371, 5, 5, 516, 229, true},
};

// Stands in for the display window: black slotCount with the logo, as before any picture arrives.
class FakeVideo : public QWidget {
public:
    using QWidget::QWidget;
    int slotCount = 4;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QImage logo = LoadBitmap(res::kLogo);
        // One slot fills the whole widget; any other count is drawn as a 2 x 2 grid.
        const int n = slotCount == 1 ? 1 : 2;
        // In the 645 x 550 player window the widget is 640 x 448, which gives cells of 320 x 224.
        const int cw = width() / n, ch = height() / n;
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) {
                const QRect cell(c * cw, r * ch, cw, ch);
                p.fillRect(cell, Qt::black);
                p.drawImage(cell.center() - QPoint(logo.width() / 2, logo.height() / 2), logo);
            }
    }
};

// Fills the window for one mode, with ww and wh as its real size. The children are created with
// the window as parent, so Qt deletes them together with it and nothing has to be handed back to
// the caller.
void BuildWindow(SkinnedDialog& window, bool network, int ww, int wh) {
    window.SetBackgroundBitmap(res::kSkin);
    window.SetCornerSize(12, 12);
    window.resize(ww, wh);
    auto* video = new FakeVideo(&window);
    video->slotCount = network ? 1 : 4;
    // The picture starts at row 27 and ends just before wh - 75, which leaves one free row above
    // the status panel at wh - 74.
    video->setGeometry(2, 27, ww - 5, wh - 102);
    auto* caption = new TransparentStatic(&window);
    caption->setGeometry(44, 4, 300, 20);
    QFont f("DejaVu Sans");
    f.setPixelSize(12);
    f.setBold(true);
    caption->setFont(f);
    caption->SetTextColor(QColor(0xb8, 0xc4, 0xd0));
    for (const Row& row : kRows) {
        // The anchor has to be part of this test: the rows with anchor 0 or 2 carry network =
        // false and would vanish in network mode if the flag alone decided.
        if (row.network != network && row.anchor == 3)
            continue;
        if (row.anchor == 5 && row.network != network)
            continue;
        auto* b = new BitmapButton(row.id, &window, row.id == 32787 ? ButtonKind::CheckBox : ButtonKind::Push);
        // The last argument is true for five-frame strips, whose fifth frame is the mask that
        // resources_test.cpp checks.
        b->SetBitmap(row.bitmap, false, 0, row.frames == 5);
        QPoint at(row.x, row.y);
        // A 645 x 550 window is 37 wider and 250 higher than the design frame: anchor 2 moves x
        // from 567 to 604, anchor 3 moves y from 262 to 512, and anchor 5 moves (516, 229) to
        // (553, 479).
        if (row.anchor == 2)
            at = QPoint(row.x + ww - 608, row.y);
        else if (row.anchor == 3)
            at = QPoint(row.x, row.y + wh - 300);
        else if (row.anchor == 5)
            at = QPoint(row.x + ww - 608, row.y + wh - 300);
        b->move(at);
    }
    auto* panel = new StatusPanel(&window);
    panel->SetStripBitmap(res::kStatusStrip);
    panel->setGeometry(13, wh - 74, ww - 116, 17);
    panel->setObjectName("panel");
    auto* volume = new BitmapSlider(1638, &window);
    volume->SetChannelBitmaps(res::kVolumeTrack, res::kVolumeTrackActive, true);
    volume->SetThumbBitmaps(res::kVolumeThumb, res::kVolumeThumbActive, true);
    volume->SetMargins(4, 1, 4, 0);
    volume->SetRange(100, 60000);
    volume->SetPos(42000);
    // The same shift as anchor 5, so the slider keeps its place 16 pixels to the right of the left
    // edge of button 32787 at every window size.
    volume->move(532 + ww - 608, 229 + wh - 300);
    if (network) {
        panel->SetPanelKind(StatusPanel::kNetworkPanel);
        panel->SetConnectionState(3);
        caption->SetText("Quillo Viewer");
    } else {
        panel->SetPanelKind(StatusPanel::kPlayerPanel);
        panel->SetPlayerState(2);
        panel->SetTexts("PLAY x 1.0", "2026-12-18 10:42:07");
        caption->SetText("demo_recording.tvf");
        auto* position = new BitmapSlider(1658, &window);
        position->SetRemeasureWidth(true);
        position->SetChannelBitmaps(res::kPositionTrack, res::kPositionTrackActive, false);
        position->SetThumbBitmaps(res::kPositionThumb, res::kPositionThumbActive, true);
        position->move(13, wh - 52);
        // Just the width is chosen here; the height is the one the slider has after its bitmaps
        // were set. A 645 pixel window gives 619, with 13 pixels left free on each side.
        position->resize(ww - 26, position->height());
        position->SetRange(0, 1000);
        position->SetPos(370);
    }
}

TEST(Screenshots, WriteControlPngs) {
    if (ShotsDir().isEmpty())
        GTEST_SKIP() << "QUILLO_SHOTS_DIR not set";
    test::EnsureApp();
    QDir().mkpath(ShotsDir());

    for (bool network : {false, true}) {
        SkinnedDialog window;
        BuildWindow(window, network, 645, 550);
        window.show();
        test::Drain();
        Save(&window, network ? "window_network" : "window_player");
    }
    {
        // The windows of the loop above are already destroyed, so the close-up builds a player
        // window of its own and can change its buttons freely.
        SkinnedDialog window;
        BuildWindow(window, false, 645, 550);
        window.show();
        test::Drain();
        // Close-up of the control bar at twice the size, with a hot, a pressed and a disabled button.
        for (auto* b : window.findChildren<BitmapButton*>()) {
            if (b->ControlId() == 32788)
                test::Move(b, {3, 3}, false);
            // No release follows, so the button is still held down when the window is grabbed.
            if (b->ControlId() == 32789)
                test::Press(b, {3, 3});
            if (b->ControlId() == 1253)
                b->setEnabled(false);
            if (b->ControlId() == 32787)
                b->SetCheck(true);
        }
        QImage full = window.grab().toImage();
        // Cuts out rows 470 to 549, which hold the status panel from row 476, the position slider
        // from 498 and the button row from 512.
        full = full.copy(0, 550 - 80, 645, 80).scaled(645 * 2, 160, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        full.save(QDir(ShotsDir()).filePath("controlbar_x2.png"));
        QImage top = window.grab().toImage().copy(0, 0, 645, 30);
        top.scaled(645 * 2, 60, Qt::IgnoreAspectRatio, Qt::FastTransformation)
            .save(QDir(ShotsDir()).filePath("titlebar_x2.png"));
    }

    // Status panel, every player state and a few connection states.
    {
        QWidget sheet;
        // Fourteen rows of 17 pixels: eight player states followed by six connection states.
        sheet.resize(520, 17 * 14);
        const char* labels[8] = {"READY", "STOP", "PLAY x 2.0", "PLAY x 1.0", "STEPF", "STEPR", "PAUSE", "SEARCH"};
        for (int s = 0; s < 8; ++s) {
            auto* panel = new StatusPanel(&sheet);
            panel->SetStripBitmap(res::kStatusStrip);
            panel->SetPanelKind(StatusPanel::kPlayerPanel);
            panel->SetPlayerState(s);
            panel->SetTexts(labels[s], "2026-12-18 10:42:07");
            panel->setGeometry(0, s * 17, 520, 17);
        }
        // SetPanelKind is left out on purpose of the default: a new StatusPanel starts as the
        // network display, which is the kind that shows a connection state.
        for (int c = 0; c < 6; ++c) {
            auto* panel = new StatusPanel(&sheet);
            panel->SetStripBitmap(res::kStatusStrip);
            panel->SetConnectionState(c);
            panel->setGeometry(0, (8 + c) * 17, 520, 17);
        }
        Save(&sheet, "status_panels", 2);
    }

    // Progress bar, hyperlink and event list.
    {
        QWidget sheet;
        sheet.resize(420, 320);
        auto* bar = new TextProgressCtrl(&sheet);
        bar->setGeometry(10, 10, 400, 22);
        bar->SetPos(37);
        auto* link = new HyperlinkStatic("https://quillo.example/viewer", &sheet);
        link->move(10, 44);
        auto* list = new IconListBox(&sheet);
        list->setGeometry(10, 70, 400, 240);
        // The order matters, because the loop below passes i both as label index and as image
        // index: picture i belongs to label i.
        list->SetImageList({QPixmap::fromImage(LoadBitmap(res::kEventStart)),
                            QPixmap::fromImage(LoadBitmap(res::kEventStop)),
                            QPixmap::fromImage(LoadBitmap(res::kEventAlarm)),
                            QPixmap::fromImage(LoadBitmap(res::kEventError))});
        // Each label uses a different marker kind, so one picture shows all the markup colours.
        const char* labels[] = {"#ПИТАНИЕ ВКЛ#", "@СТОП ЗАПИСИ@", "&ДВИЖЕНИЕ&", "*ОШИБКА*"};
        // Item 0 becomes "НОМЕР:$000$   #ПИТАНИЕ ВКЛ#" with the time 10:10:00, and item 3 gets
        // $003$ and 10:13:00. The number is padded to three digits with zeros.
        for (int i = 0; i < 4; ++i)
            list->AddItem(QString("НОМЕР:$%1$   %2\nВРЕМЯ: 2026-12-18 10:%3:00")
                              .arg(i, 3, 10, QChar('0'))
                              .arg(QString::fromUtf8(labels[i]))
                              .arg(10 + i),
                          i);
        // One disabled and one current row, so that both looks can be compared with the plain rows
        // 0 and 2.
        list->SetItemDisabled(3, true);
        list->setCurrentRow(1);
        sheet.show();
        test::Drain();
        Save(&sheet, "progress_link_list");
    }
}

}  // namespace
}  // namespace quillo
