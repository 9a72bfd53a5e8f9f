#include "app/FolderBrowser.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <vector>

#include "common/testutil.h"
#include "AppTestSupport.h"

namespace quillo {
namespace {

using test::EnsureApp;

// The browser is given only a pointer to this, so it must outlive the browser.
class Prompts : public FolderPrompts {
public:
    bool Ask(const std::string& text) override {
        asked.push_back(text);
        return answer;
    }
    void Warn(const std::string& text) override { warned.push_back(text); }
    bool answer = true;
    std::vector<std::string> asked, warned;
};

class FolderBrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApp();
        QDir(Q(dir.Path())).mkpath(QStringLiteral("video"));
    }
    static QString Q(const std::string& s) { return QString::fromStdString(s); }
    test::TempDir dir;
    Prompts prompts;
};

TEST_F(FolderBrowserTest, StartsOnTheInitialFolder) {
    const QString video = Q(dir.Path() + "/video");
    FolderBrowser b(QStringLiteral("Caption"), QStringLiteral("Prompt"), video, nullptr, &prompts);
    EXPECT_EQ(b.windowTitle(), QStringLiteral("Caption"));
    EXPECT_EQ(b.Edit()->text(), video);
    EXPECT_TRUE(b.OkButton()->isEnabled());
    EXPECT_EQ(b.Edit()->maxLength(), 259);

    // The edit box lies above the tree and as wide as it.
    b.show();
    // Lets the layout run, so that the geometries read below are the final ones.
    QApplication::processEvents();
    const QRect edit = b.Edit()->geometry();
    const QRect tree = b.Tree()->geometry();
    // QRect's bottom is top plus height minus 1: an edit at 10 with height 20 ends at 29, so a
    // tree starting at 30 passes and one at 29 overlaps.
    EXPECT_LT(edit.bottom(), tree.top());
    EXPECT_EQ(edit.left(), tree.left());
    EXPECT_EQ(edit.right(), tree.right());
}

TEST_F(FolderBrowserTest, AMissingInitialFolderIsOfferedForCreation) {
    const QString missing = Q(dir.Path() + "/video/new");
    FolderBrowser b(QString(), QString(), missing, nullptr, &prompts);
    EXPECT_EQ(b.Edit()->text(), missing);
    b.accept();
    EXPECT_EQ(prompts.asked.size(), 1u);
    EXPECT_TRUE(b.Accepted());
    EXPECT_EQ(b.Result(), missing);
    EXPECT_TRUE(QDir(missing).exists());
}

TEST_F(FolderBrowserTest, OkFollowsTheEditBoxAndTheTree) {
    FolderBrowser b(QString(), QString(), Q(dir.Path()), nullptr, &prompts);
    b.Edit()->clear();
    EXPECT_FALSE(b.OkButton()->isEnabled());
    // Any text turns OK on, even one that accepting would refuse; the path is judged only on
    // accept.
    b.Edit()->setText(QStringLiteral("x"));
    EXPECT_TRUE(b.OkButton()->isEnabled());
    EXPECT_EQ(b.Result(), QStringLiteral("x"));

    b.SelectFolder(Q(dir.Path() + "/video"));
    EXPECT_EQ(b.Edit()->text(), Q(dir.Path() + "/video"));
    EXPECT_TRUE(b.OkButton()->isEnabled());

    // No folder selected: nothing to take.
    b.Tree()->setCurrentIndex(QModelIndex());
    EXPECT_EQ(b.Edit()->text(), QString());
    EXPECT_FALSE(b.OkButton()->isEnabled());
}

TEST_F(FolderBrowserTest, TypedPaths) {
    struct Case {
        std::string path;
        bool accepted;
        size_t asked, warned;
        bool answer;
    };
    // The cases share one directory, so order matters: the declined "new" must come before the
    // created one, or it would already exist and no question would be asked. The warned paths are
    // refused before any question, so asked stays 0 for them.
    const Case cases[] = {
        {dir.Path() + "/video", true, 0, 0, true},
        {dir.Path() + "/video/new", false, 1, 0, false},   // declined: stays open, no message
        {dir.Path() + "/video/new", true, 1, 0, true},     // created
        {dir.Path() + "/video/other/", false, 0, 1, true},  // trailing separator
        {dir.Path() + "/a./b", false, 0, 1, true},
        {dir.Path() + "/ x", false, 0, 1, true},
        {"relative", false, 0, 1, true},
    };
    for (const Case& c : cases) {
        Prompts p;
        p.answer = c.answer;
        FolderBrowser b(QString(), QString(), Q(dir.Path()), nullptr, &p);
        b.show();
        b.Edit()->setText(Q(c.path));
        // click() does nothing on a disabled button, so this also needs the typed text to have
        // turned OK on.
        b.OkButton()->click();
        EXPECT_EQ(b.Accepted(), c.accepted) << c.path;
        EXPECT_EQ(b.isVisible(), !c.accepted) << c.path;
        EXPECT_EQ(p.asked.size(), c.asked) << c.path;
        EXPECT_EQ(p.warned.size(), c.warned) << c.path;
        if (c.accepted) {
            EXPECT_EQ(b.Result(), Q(c.path));
        }
        b.hide();
    }
    EXPECT_TRUE(QDir(Q(dir.Path() + "/video/new")).exists());
    EXPECT_FALSE(QDir(Q(dir.Path() + "/video/other")).exists());
    // Looks at the first part of "/a./b", so a refused path must not leave even its parent behind.
    EXPECT_FALSE(QDir(Q(dir.Path() + "/a.")).exists());
}

}  // namespace
}  // namespace quillo
