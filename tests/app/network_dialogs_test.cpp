// The login dialog's direct/lookup switch and the network options' fields.
#include "app/NetworkDialogs.h"
#include "AppTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace quillo {
namespace {

using test::EnsureApp;

// useLookup is not set here, so the tests start from its default. The first dialog built from
// these values expects the lookup box to be clear, so that default has to stay false.
class LoginDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApp();
        values.dvrAddress = QStringLiteral("127.0.0.1");
        values.dvrId = QStringLiteral("DVR000");
        values.port = 8841;
    }
    LoginValues values;
};

TEST_F(LoginDialogTest, OpeningShowsTheFieldsOfTheStoredChoice) {
    {
        // This dialog lives in its own block, so it is destroyed before the second one is built
        // from the changed values. It has to be shown first, because isVisible() is false for a
        // child of a window that is hidden.
        LoginDialog d(values);
        d.show();
        EXPECT_EQ(d.windowTitle(), "Login");
        EXPECT_EQ(d.AddressLabel()->text(), "IP address");
        EXPECT_EQ(d.AddressEdit()->text(), "127.0.0.1");
        EXPECT_TRUE(d.PortEdit()->isVisible());
        EXPECT_EQ(d.PortEdit()->text(), "8841");
        EXPECT_FALSE(d.LookupBox()->isChecked());
        EXPECT_EQ(d.PasswordEdit()->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(d.PasswordEdit()->text().isEmpty());
    }
    values.useLookup = true;
    LoginDialog d(values);
    d.show();
    EXPECT_EQ(d.AddressLabel()->text(), "DVR ID:");
    EXPECT_EQ(d.AddressEdit()->text(), "DVR000");
    EXPECT_FALSE(d.PortEdit()->isVisible());
    EXPECT_FALSE(d.PortLabel()->isVisible());
    EXPECT_TRUE(d.LookupBox()->isChecked());
}

TEST_F(LoginDialogTest, SwitchingDiscardsTheTypedAddress) {
    LoginDialog d(values);
    d.show();
    // The typed text differs from both stored addresses, so the checks below can tell a reloaded
    // field from one left alone.
    d.AddressEdit()->setText(QStringLiteral("10.9.9.9"));
    d.PasswordEdit()->setText(QStringLiteral("secret"));
    // click() toggles the box and emits clicked() as a user's click does, whereas setChecked()
    // would emit toggled() without clicked().
    d.LookupBox()->click();
    EXPECT_EQ(d.AddressLabel()->text(), "DVR ID:");
    EXPECT_EQ(d.AddressEdit()->text(), "DVR000");
    EXPECT_FALSE(d.PortEdit()->isVisible());
    EXPECT_EQ(d.PasswordEdit()->text(), "secret");  // only the address is replaced

    d.AddressEdit()->setText(QStringLiteral("OTHER"));
    d.LookupBox()->click();
    EXPECT_EQ(d.AddressLabel()->text(), "IP address");
    EXPECT_EQ(d.AddressEdit()->text(), "127.0.0.1");
    EXPECT_TRUE(d.PortEdit()->isVisible());
}

TEST_F(LoginDialogTest, LoginStoresTheAddressTextForTheChoiceOnly) {
    struct Case {
        bool lookup;
        const char* typed;
        const char* address;
        const char* id;
    } cases[] = {
        {true, "DVR777", "127.0.0.1", "DVR777"},
        {false, "localhost", "localhost", "DVR000"},
    };
    for (const Case& c : cases) {
        values.useLookup = c.lookup;
        LoginDialog d(values);
        d.show();
        d.AddressEdit()->setText(QString::fromUtf8(c.typed));
        d.PasswordEdit()->setText(QStringLiteral("pw"));
        d.accept();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(d.Values().dvrAddress, c.address);
        EXPECT_EQ(d.Values().dvrId, c.id);
        EXPECT_EQ(d.Values().useLookup, c.lookup);
        EXPECT_EQ(d.Values().password, "pw");
        // The port was not edited, so 8841 must come back in both cases, including the lookup
        // case, where its field is hidden.
        EXPECT_EQ(d.Values().port, 8841u);
    }
}

// An Enter held down to close the box before the dialog repeats into it: the
// repeats would log in with nothing, wherever the focus is; a press of its own logs in.
TEST_F(LoginDialogTest, AnEnterHeldDownDoesNotLogIn) {
    LoginDialog d(values);
    d.show();
    // Lets the events queued by show() be handled before key events are sent.
    QApplication::processEvents();
    QPushButton* ok = nullptr;
    // The default button is looked up by its flag, since Enter in a dialog goes to that button.
    for (QPushButton* b : d.findChildren<QPushButton*>()) {
        if (b->isDefault()) ok = b;
    }
    ASSERT_NE(ok, nullptr);
    // The casts give the braced list one element type; pointers to different widget classes would
    // not deduce to a single one.
    for (QWidget* target : {static_cast<QWidget*>(d.PasswordEdit()), static_cast<QWidget*>(d.AddressEdit()),
                            static_cast<QWidget*>(ok), static_cast<QWidget*>(&d)}) {
        // Qt reports the main Enter key as Key_Return and the keypad one as Key_Enter, so both are
        // tried on each target.
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            QKeyEvent repeat(QEvent::KeyPress, key, Qt::NoModifier, QString(), /*autorep=*/true);
            // sendEvent() delivers at once to the named widget, whatever has the focus, and does
            // not take ownership, so the event can live on the stack.
            QApplication::sendEvent(target, &repeat);
            QApplication::processEvents();
            // A fatal check, because the later events would prove nothing once the dialog had
            // closed. It is also needed beside the result check: QDialog::Rejected is 0 too, so a
            // dialog closed by rejection would pass that one.
            ASSERT_TRUE(d.isVisible()) << target->objectName().toStdString();
            EXPECT_EQ(d.result(), 0);
        }
    }
    // As the X server repeats a key: a release and a press of the same moment, neither marked
    // as a repeat; the first the dialog sees is the release of a press made before it opened.
    for (int i = 0; i < 3; ++i) {
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
        // The pairs fall at 1000, 1040 and 1080. Within a pair the release and the press share one
        // timestamp, which is the sole sign that the key is still held.
        release.setTimestamp(1000 + 40 * i);
        QApplication::sendEvent(d.PasswordEdit(), &release);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        press.setTimestamp(1000 + 40 * i);
        QApplication::sendEvent(d.PasswordEdit(), &press);
        QApplication::processEvents();
        ASSERT_TRUE(d.isVisible()) << i;
    }
    QKeyEvent last(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    // The real release comes at 1100 with no press at the same time, which ends the run of
    // repeats.
    last.setTimestamp(1100);
    QApplication::sendEvent(d.PasswordEdit(), &last);
    d.PasswordEdit()->setFocus();
    d.PasswordEdit()->setText(QStringLiteral("pw"));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // This press comes 1400 after the last release, so it counts as a new one and must log in,
    // with the password set just above.
    press.setTimestamp(2500);
    QApplication::sendEvent(d.PasswordEdit(), &press);
    QApplication::processEvents();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.Values().password, "pw");
}

TEST_F(LoginDialogTest, UnreadablePortKeepsTheDialogOpen) {
    QStringList warnings;
    // 0 and 65536 lie just outside the accepted range of 1 to 65535; the others are empty,
    // negative or not wholly digits.
    for (const char* bad : {"abc", "", "-1", "0", "65536", "12x"}) {
        LoginDialog d(values);
        // The handler just records the text, so accept() returns without waiting for an answer.
        // The list is declared outside the loop and outlives the dialogs that refer to it.
        d.SetWarn([&](QWidget*, const QString& text) { warnings << text; });
        d.show();
        d.PortEdit()->setText(QString::fromUtf8(bad));
        d.accept();
        EXPECT_TRUE(d.isVisible()) << bad;
        EXPECT_NE(d.result(), QDialog::Accepted) << bad;
        // Nor does the switch go through with it.
        d.LookupBox()->click();
        // click() ticks the box before the dialog hears of it, so a refused switch has to clear it
        // again as well as keep the address label.
        EXPECT_FALSE(d.LookupBox()->isChecked()) << bad;
        EXPECT_EQ(d.AddressLabel()->text(), "IP address");
    }
    // Guards front(), which must not be called on an empty list.
    ASSERT_FALSE(warnings.isEmpty());
    EXPECT_EQ(warnings.front(), "Please enter an integer between 1 and 65535.");

    // A hidden port is not asked for.
    values.useLookup = true;
    // 0 was refused above while the port field was visible, so acceptance here shows that the
    // hidden field is not checked.
    values.port = 0;
    LoginDialog d(values);
    d.SetWarn([&](QWidget*, const QString& text) { warnings << text; });
    d.show();
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

class NetworkOptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApp();
        values.alwaysOnTop = true;
        values.autoReconnection = true;
        values.repeat = true;
        // This box alone starts clear while the other three are ticked, so the test notices if it
        // is filled from one of their values.
        values.useAccelerated = false;
        values.timeoutSeconds = 7;
        values.lookupAddress = QStringLiteral("127.0.0.1");
        values.lookupPort = 1800;
        values.recordingFolder = QStringLiteral("/home/u/ZkCapture");
    }
    NetworkOptionsValues values;
};

TEST_F(NetworkOptionsTest, FieldsRoundTripAndNumbersAreChecked) {
    NetworkOptionsDialog d(values);
    d.show();
    EXPECT_EQ(d.windowTitle(), "Network Options");
    EXPECT_TRUE(d.AlwaysOnTopBox()->isChecked());
    EXPECT_TRUE(d.AutoReconnectionBox()->isChecked());
    EXPECT_TRUE(d.RepeatBox()->isChecked());
    EXPECT_FALSE(d.AcceleratedBox()->isChecked());
    EXPECT_EQ(d.TimeoutEdit()->text(), "7");
    EXPECT_EQ(d.LookupPortEdit()->text(), "1800");
    EXPECT_EQ(d.FolderEdit()->text(), "/home/u/ZkCapture");

    QStringList warnings;
    d.SetWarn([&](QWidget*, const QString& text) { warnings << text; });
    d.TimeoutEdit()->setText(QStringLiteral("seven"));
    d.accept();
    EXPECT_TRUE(d.isVisible());
    // Fatal, since the next line indexes the list; it also requires one refused accept() to warn
    // exactly once.
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings[0], "Please enter an integer between 0 and 4294967.");

    // Zero seconds is a time-out like any other.
    d.TimeoutEdit()->setText(QStringLiteral("0"));
    // The dialog is still open after the refusal, so the same one is corrected and accepted. Both
    // boxes go from ticked to clear, so the results differ from the starting values.
    d.RepeatBox()->setChecked(false);
    d.AutoReconnectionBox()->setChecked(false);
    d.LookupAddressEdit()->setText(QStringLiteral("127.0.0.2"));
    d.LookupPortEdit()->setText(QStringLiteral("1801"));
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // The lower bound is inclusive here, unlike the login port, where 0 is refused.
    EXPECT_EQ(d.Values().timeoutSeconds, 0u);
    EXPECT_FALSE(d.Values().repeat);
    EXPECT_FALSE(d.Values().autoReconnection);
    EXPECT_EQ(d.Values().lookupAddress, "127.0.0.2");
    EXPECT_EQ(d.Values().lookupPort, 1801u);
}

TEST_F(NetworkOptionsTest, BrowseSetsTheFolderOnlyWhenAFolderIsChosen) {
    NetworkOptionsDialog d(values);
    QString initial;
    bool answer = false;
    // answer is captured by reference, so changing it later changes what this same handler
    // returns. The handler fills in chosen even when it returns false, so the dialog has to go by
    // the return value and not by the text.
    d.SetBrowse([&](QWidget*, const QString& start, QString* chosen) {
        initial = start;
        *chosen = QStringLiteral("/tmp/rec");
        return answer;
    });
    d.show();
    // Changed before browsing, so the last check can show that taking a folder does not put the
    // box back to its stored, ticked state.
    d.AutoReconnectionBox()->setChecked(false);
    d.BrowseButton()->click();
    EXPECT_EQ(initial, "/home/u/ZkCapture");
    EXPECT_EQ(d.FolderEdit()->text(), "/home/u/ZkCapture");
    // With the same handler now returning true, the path it writes must reach the folder field.
    answer = true;
    d.BrowseButton()->click();
    EXPECT_EQ(d.FolderEdit()->text(), "/tmp/rec");
    EXPECT_FALSE(d.AutoReconnectionBox()->isChecked());  // survives the reload
}

}  // namespace
}  // namespace quillo
