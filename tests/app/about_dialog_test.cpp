/*
 * Checks the About box through its labels and its link, then makes the link fail and looks at the
 * message that results.
 */
#include "app/AboutDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include "controls/HyperlinkStatic.h"
#include "platform/UserMessages.h"
#include "AppTestSupport.h"

namespace quillo {
namespace {

using test::EnsureApp;

TEST(AboutDialog, ShowsNameVersionsAndANeutralAddress) {
    EnsureApp();
    AboutDialog d;
    EXPECT_EQ(d.windowTitle(), QString::fromUtf8("О программе"));
    EXPECT_EQ(d.NameLabel()->text(), QStringLiteral("Quillo Viewer"));
    EXPECT_EQ(d.VersionLabel()->text(), QStringLiteral("2.7.1"));
    EXPECT_EQ(d.LibraryVersionLabel()->text(), QStringLiteral("2.7.1"));
    EXPECT_FALSE(d.CompanyLabel()->text().isEmpty());
    EXPECT_FALSE(d.RightsLabel()->text().isEmpty());
    // A reserved documentation domain: the box points nobody at a real site.
    EXPECT_TRUE(d.Link()->Address().contains(QStringLiteral(".example.org")));
    EXPECT_EQ(d.Link()->toolTip(), d.Link()->Address());
}

TEST(AboutDialog, ALinkThatCannotBeOpenedSaysSoInABox) {
    EnsureApp();
    AboutDialog d;
    RecordingMessages messages;
    // The recorder lives on this test's stack, so the previous handler is put back before the
    // ASSERT below, which can leave the function early.
    UserMessages* previous = SetMessages(&messages);
    d.Link()->SetOpener([](const QString&) { return HyperlinkStatic::kNoAssociation; });
    EXPECT_FALSE(d.Link()->Open());
    SetMessages(previous);
    ASSERT_EQ(messages.Texts().size(), 1u);
    // rfind from position 0 can match only at the very start, which makes this a prefix test.
    EXPECT_EQ(messages.Texts()[0].rfind("Unable to open hyperlink:", 0), 0u);
}

}  // namespace
}  // namespace quillo
