// The viewer's texts in each language as an X server shows them: the context menu, the Options
// dialog and Qt's own message-box buttons, read back from the widgets.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

#include <string>

#include "app/Language.h"
#include "app/MainDialog.h"
#include "app/OptionsDialog.h"
#include "common/testutil.h"
#include "gl_env.h"

namespace quillo {
namespace {

// Every item's text of a menu and its sub-menus, the sub-menus' titles included.
void CollectMenuTexts(QMenu* menu, QStringList* texts) {
    // Order matters to the caller: an item is appended before its sub-menu's items, in menu order,
    // so the list starts with the first top-level item and, as long as the last one opens no
    // sub-menu, ends with it.
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) continue;
        texts->append(a->text());
        if (a->menu()) CollectMenuTexts(a->menu(), texts);
    }
}

// Walks all descendants, since findChildren is recursive by default, and takes the text of
// buttons, group boxes and labels. A combo box's entries are model data, not child widgets, so
// they don't turn up here. Empty texts are dropped at the end.
QStringList OptionsTexts(OptionsDialog& options) {
    QStringList texts{options.windowTitle()};
    for (QWidget* w : options.findChildren<QWidget*>()) {
        if (auto* b = qobject_cast<QAbstractButton*>(w)) texts << b->text();
        if (auto* g = qobject_cast<QGroupBox*>(w)) texts << g->title();
        if (auto* l = qobject_cast<QLabel*>(w)) texts << l->text();
    }
    texts.removeAll(QString());
    return texts;
}

// The strings are UTF-8 and are decoded with fromUtf8 before comparing. openFile and exitItem need
// only be the start of the item's text, so a shortcut after a tab can be left out; the other three
// must match whole, ampersands included.
struct LanguageCase {
    Language language;
    const char* openFile;      // the first item of the player's menu
    const char* exitItem;
    const char* accelerated;   // the Options check box of the accelerated display
    const char* optionsTitle;
    const char* qtCancel;      // Qt's own Cancel button
    bool cyrillicExpected;     // every menu text Russian (else none)
};

class LanguageWindowTest : public ::testing::TestWithParam<LanguageCase> {
protected:
    void SetUp() override {
        // The skip returns from SetUp, so no QApplication is made without a display, which would
        // end the whole program.
        if (!gltest::NoDisplayReason().empty()) GTEST_SKIP() << gltest::NoDisplayReason();
        gltest::EnsureApp();
        ASSERT_EQ(QApplication::platformName(), QStringLiteral("xcb"));
    }
    // The QApplication is shared by all cases, so the language must not be left behind for the
    // next one.
    void TearDown() override { RemoveLanguage(); }
};

TEST_P(LanguageWindowTest, MenuOptionsAndQtDialogsSpeakTheLanguage) {
    const LanguageCase& c = GetParam();
    ASSERT_TRUE(InstallLanguage(c.language)) << "a catalogue is missing";
    // Declared before the dialog and so destroyed after it: the profile's directory is there for
    // the dialog's whole life.
    test::TempDir dir;
    MainDialogOptions mo;
    mo.profilePath = dir.File("quillo.ini");
    mo.information = [](const QString&, const QString&) {};
    MainDialog dialog(mo);
    dialog.OnInitDialog();
    dialog.show();

    QStringList menu;
    CollectMenuTexts(dialog.ContextPopup(), &menu);
    // Fatal, because first() and last() below must not be called on an empty list.
    ASSERT_GT(menu.size(), 30);
    EXPECT_TRUE(menu.first().startsWith(QString::fromUtf8(c.openFile))) << menu.first().toStdString();
    EXPECT_TRUE(menu.last().startsWith(QString::fromUtf8(c.exitItem))) << menu.last().toStdString();
    const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    const QRegularExpression letters(QStringLiteral("[A-Za-z\\x{0400}-\\x{04FF}]{3,}"));
    for (const QString& text : menu) {
        // Key names (Ctrl, Shift, Space, PgUp) and the sizes are the same in both languages.
        QString words = text.section(QLatin1Char('\t'), 0, 0);
        if (!words.contains(letters) || words == QStringLiteral("Quillo Viewer")) continue;
        // These names stay Latin in Russian too. An item with no other words would fail the
        // Cyrillic check, so what is left is tested for letters again.
        words.remove(QStringLiteral("Quillo Viewer")).remove(QStringLiteral("AVI"));
        if (!words.contains(letters)) continue;
        EXPECT_EQ(words.contains(cyrillic), c.cyrillicExpected) << text.toStdString();
    }

    OptionsValues values;
    values.timeFormat = QStringLiteral("%Y/%m/%d %H:%M:%S");
    // Lives on the stack with a parent, so it must be declared after the dialog: it is then
    // destroyed first, and the parent doesn't delete it.
    OptionsDialog options(values, &dialog);
    options.show();
    EXPECT_EQ(options.windowTitle(), QString::fromUtf8(c.optionsTitle));
    EXPECT_EQ(options.AcceleratedBox()->text(), QString::fromUtf8(c.accelerated));
    for (const QString& text : OptionsTexts(options)) {
        // Language names keep their own script in both languages, so one of them would always
        // break the expectation.
        if (text.contains(QStringLiteral("%")) || text == QStringLiteral("English") || !text.contains(letters)) continue;
        if (text == QString::fromUtf8("Русский")) continue;
        EXPECT_EQ(text.contains(cyrillic), c.cyrillicExpected) << text.toStdString();
    }
    // The Options list offers each language under its own name.
    QStringList offered;
    for (int i = 0; i < options.LanguageBox()->count(); ++i) offered << options.LanguageBox()->itemText(i);
    EXPECT_TRUE(offered.contains(QStringLiteral("English")));
    EXPECT_TRUE(offered.contains(QString::fromUtf8("Русский")));

    QMessageBox box(QMessageBox::Question, QStringLiteral("Quillo Viewer"), QStringLiteral("?"),
                    QMessageBox::Ok | QMessageBox::Cancel, &dialog);
    box.show();
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QString::fromUtf8(c.qtCancel));
    box.close();
    options.close();
    dialog.hide();
}

INSTANTIATE_TEST_SUITE_P(
    BothLanguages, LanguageWindowTest,
    ::testing::Values(LanguageCase{Language::English, "&Open file...", "Exit", "Accelerated display (OpenGL)",
                                   "Options", "Cancel", false},
                      LanguageCase{Language::Russian, "&Открыть файл...", "Выход", "Использовать DirectDraw",
                                   "Опции", "Отмена", true}),
    [](const ::testing::TestParamInfo<LanguageCase>& info) {
        // The name becomes part of the test's name and must be unique; a third language would need
        // its own branch here.
        return info.param.language == Language::English ? std::string("English") : std::string("Russian");
    });

}  // namespace
}  // namespace quillo
