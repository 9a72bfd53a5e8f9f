/*
 * Checks how the options dialog moves data between an OptionsValues and its controls, and how it
 * previews a time format. Values fill the controls when the dialog is built; a format change or
 * accept() reads them back into Values(), while reject() does not. The preview formats the time
 * from a replaceable clock, so the fixture supplies a fixed moment and sets the C time locale to
 * make the texts predictable. Browsing goes through a replaceable handler, which lets the tests
 * choose the folder or decline one.
 */
#include "app/OptionsDialog.h"
#include "AppTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <clocale>
#include <ctime>
#include <string>

namespace quillo {
namespace {

using test::EnsureApp;

class OptionsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApp();
        // QApplication takes the user's locale; the expected texts are the C locale's.
        const char* old = std::setlocale(LC_TIME, nullptr);
        // Copied before the next setlocale() call, which may overwrite the string that old points
        // to.
        savedLocale = old ? old : "C";
        std::setlocale(LC_TIME, "C");
        values.alwaysOnTop = false;
        values.showTime = true;
        values.repeat = true;
        values.useAccelerated = false;
        values.capturePath = QStringLiteral("/home/u/ZkCapture");
        values.timeFormat = QStringLiteral("%Y/%m/%d %H:%M:%S");
    }
    // The locale belongs to the whole process, so it is put back for tests that run afterwards.
    void TearDown() override { std::setlocale(LC_TIME, savedLocale.c_str()); }
    // 29 September 2010, 14:30:05 local time.
    static std::time_t When() {
        std::tm t{};
        // tm_year counts from 1900, giving 110, and tm_mon counts from 0, so 8 is September.
        t.tm_year = 2010 - 1900;
        t.tm_mon = 8;
        t.tm_mday = 29;
        t.tm_hour = 14;
        t.tm_min = 30;
        t.tm_sec = 5;
        // A negative value lets mktime() work out whether summer time applies; a fixed 0 could
        // shift the hour in zones that observe it.
        t.tm_isdst = -1;
        return std::mktime(&t);
    }
    OptionsValues values;
    std::string savedLocale;
};

TEST_F(OptionsDialogTest, FillsTheControlsFromTheValues) {
    OptionsDialog d(values);
    EXPECT_FALSE(d.AlwaysOnTopBox()->isChecked());
    EXPECT_TRUE(d.ShowTimeBox()->isChecked());
    EXPECT_TRUE(d.RepeatBox()->isChecked());
    EXPECT_FALSE(d.AcceleratedBox()->isChecked());
    EXPECT_EQ(d.CapturePathEdit()->text(), values.capturePath);
    ASSERT_EQ(d.FormatBox()->count(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(d.FormatBox()->itemText(i), QString::fromUtf8(OptionsDialog::kTimeFormats[i]));
    EXPECT_EQ(d.FormatBox()->currentText(), values.timeFormat);
}

TEST_F(OptionsDialogTest, PreviewFollowsEachListedFormat) {
    OptionsDialog d(values);
    d.SetNow(&When);
    EXPECT_EQ(d.PreviewText(), QStringLiteral("2010/09/29 14:30:05"));
    const char* expected[] = {
        "2010/09/29 14:30:05",    "10/09/29 14:30:05",    "2010/09/29 PM 02:30:05",
        "10/09/29 PM 02:30:05",   "Sep 29 14:30:05 2010", "Sep 29 PM 02:30:05 2010",
    };
    // Runs downwards because the box already stands at index 0. Setting the current index again
    // emits no change signal, so starting at 5 makes each step a real change. At index 2, for
    // example, 14:30:05 becomes PM 02:30:05.
    for (int i = 5; i >= 0; --i) {
        d.FormatBox()->setCurrentIndex(i);
        EXPECT_EQ(d.PreviewText().toStdString(), expected[i]) << OptionsDialog::kTimeFormats[i];
    }
}

TEST_F(OptionsDialogTest, PreviewFollowsTypedText) {
    OptionsDialog d(values);
    d.SetNow(&When);
    d.FormatBox()->setEditText(QStringLiteral("%H:%M"));
    EXPECT_EQ(d.PreviewText(), QStringLiteral("14:30"));
    // Text outside the % codes passes through unchanged, and %S pads 5 to 05.
    d.FormatBox()->setEditText(QStringLiteral("time %S s"));
    EXPECT_EQ(d.PreviewText(), QStringLiteral("time 05 s"));
    // An empty format must clear the preview and not leave the previous text standing.
    d.FormatBox()->setEditText(QString());
    EXPECT_EQ(d.PreviewText(), QString());
}

TEST_F(OptionsDialogTest, OkReturnsTheControlsAndAFormatChangeReadsThemToo) {
    OptionsDialog d(values);
    d.AlwaysOnTopBox()->setChecked(true);
    d.RepeatBox()->setChecked(false);
    // A format change reads every control back, as the dialog's data exchange does.
    d.FormatBox()->setCurrentIndex(4);
    EXPECT_TRUE(d.Values().alwaysOnTop);
    EXPECT_FALSE(d.Values().repeat);
    EXPECT_EQ(d.Values().timeFormat, QStringLiteral("%b %d %H:%M:%S %Y"));

    // Set after the format change, so these two edits can reach Values() only through accept().
    d.AcceleratedBox()->setChecked(true);
    d.CapturePathEdit()->setText(QStringLiteral("typed, not checked"));
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_TRUE(d.Values().useAccelerated);
    EXPECT_EQ(d.Values().capturePath, QStringLiteral("typed, not checked"));
}

TEST_F(OptionsDialogTest, CancelGivesBackNothingNew) {
    OptionsDialog d(values);
    // No format change follows, so nothing reads this box before the dialog is rejected and
    // showTime stays true.
    d.ShowTimeBox()->setChecked(false);
    d.reject();
    EXPECT_EQ(d.result(), QDialog::Rejected);
    // The caller applies nothing on Cancel; Values keeps only what data exchange read.
    EXPECT_TRUE(d.Values().showTime);
}

TEST_F(OptionsDialogTest, BrowseTakesTheFolderAndKeepsTheTickedBoxes) {
    OptionsDialog d(values);
    QString seenInitial;
    d.SetBrowse([&](QWidget*, const QString& initial, QString* chosen) {
        seenInitial = initial;
        *chosen = QStringLiteral("/srv/snaps");
        return true;
    });
    d.AlwaysOnTopBox()->setChecked(true);  // ticked after the last format change
    // The typed path has not been read back by a format change, yet the browser must start from it
    // and not from the stored one.
    d.CapturePathEdit()->setText(QStringLiteral("/typed"));
    d.BrowseButton()->click();
    EXPECT_EQ(seenInitial, QStringLiteral("/typed"));
    EXPECT_EQ(d.CapturePathEdit()->text(), QStringLiteral("/srv/snaps"));
    EXPECT_TRUE(d.AlwaysOnTopBox()->isChecked());

    // A browser closed without a folder changes nothing.
    d.SetBrowse([](QWidget*, const QString&, QString*) { return false; });
    d.BrowseButton()->click();
    EXPECT_EQ(d.CapturePathEdit()->text(), QStringLiteral("/srv/snaps"));
}

}  // namespace
}  // namespace quillo
