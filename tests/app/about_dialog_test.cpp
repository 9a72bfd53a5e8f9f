#include "app/AboutDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

namespace quillo {
namespace {

TEST(AboutDialog, ShowsNameVersionsAndANeutralAddress) {
    if (!QApplication::instance()) {
        static int argc = 1;
        static char name[] = "about_dialog_test";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
    AboutDialog d;
    EXPECT_EQ(d.windowTitle(), QString::fromUtf8("О программе"));
    EXPECT_EQ(d.NameLabel()->text(), QStringLiteral("Quillo Viewer"));
    EXPECT_EQ(d.VersionLabel()->text(), QStringLiteral("2.7.1"));
    EXPECT_EQ(d.LibraryVersionLabel()->text(), QStringLiteral("2.7.1"));
    EXPECT_FALSE(d.CompanyLabel()->text().isEmpty());
    EXPECT_FALSE(d.RightsLabel()->text().isEmpty());
    // A reserved documentation domain: the box points nobody at a real site.
    EXPECT_TRUE(d.LinkLabel()->text().contains(QStringLiteral(".example.org")));
}

}  // namespace
}  // namespace quillo
