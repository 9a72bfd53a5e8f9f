#pragma once
// The folder browser: a tree of the file system's folders with an edit box
// above it, so that a path may be picked or typed. OK accepts only a path that
// exists or that the user agrees to have created (ValidateFolder), and
// creates it.
#include <QDialog>
#include <QString>
#include <memory>

#include "platform/FolderPath.h"

class QAbstractFileIconProvider;
class QDialogButtonBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QTimer;
class QTreeView;

namespace quillo {

// Message boxes owned by a window: the question with Yes and No, the warning with OK.
class MessageBoxPrompts final : public FolderPrompts {
public:
    explicit MessageBoxPrompts(QWidget* owner) : owner_(owner) {}
    bool Ask(const std::string& text) override;
    void Warn(const std::string& text) override;

private:
    QWidget* owner_;
};

class FolderBrowser : public QDialog {
    Q_OBJECT
public:
    // The browser's own edit box holds at most this many characters.
    static constexpr int kMaxPath = 259;

    // prompts: how ValidateFolder asks; null for message boxes over the browser.
    FolderBrowser(const QString& caption, const QString& prompt, const QString& initialFolder,
                  QWidget* owner, FolderPrompts* prompts = nullptr);
    ~FolderBrowser() override;

    // Runs the browser modally: 1 when a folder was accepted (Result() holds
    // it), -1 otherwise.
    int Run();
    QString Result() const { return result_; }
    bool Accepted() const { return accepted_; }

    // Selects a folder in the tree, as a click would.
    void SelectFolder(const QString& path);

    QLineEdit* Edit() const { return edit_; }
    QTreeView* Tree() const { return tree_; }
    QPushButton* OkButton() const;

public slots:
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void OnCurrentChanged(const QModelIndex& current);
    void OnEditChanged(const QString& text);
    void ScrollToCurrent();

    QString initialFolder_;
    QString result_;
    bool accepted_ = false;
    FolderPrompts* prompts_;
    MessageBoxPrompts ownPrompts_;
    QLabel* promptLabel_ = nullptr;
    QLineEdit* edit_ = nullptr;
    QTreeView* tree_ = nullptr;
    std::unique_ptr<QAbstractFileIconProvider> iconProvider_;
    QFileSystemModel* model_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    // The tree fills in the background; until the user touches it, each
    // batch of folders brings the chosen one back into view.
    QTimer* scrollTimer_ = nullptr;
    bool followSelection_ = true;
};

}  // namespace quillo
