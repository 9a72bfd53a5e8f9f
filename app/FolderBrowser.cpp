/*
 * Runs a modal folder picker whose answer is the text of its edit box: choosing a folder in the
 * tree writes its path there, and a change of that text updates result_ and switches OK on or off.
 * The constructor wires this up and preselects the initial folder or its nearest existing parent.
 * On OK the text goes to ValidateFolder, which can ask or warn through a FolderPrompts, and the
 * dialog stays open until that succeeds or the user cancels. Until the user touches the tree, a
 * short timer keeps the chosen row in view while the model loads.
 */
#include "app/FolderBrowser.h"

#include <QAbstractFileIconProvider>
#include <QDialogButtonBox>
#include <QEvent>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/Language.h"
#include "res/strings_app.h"

namespace quillo {

namespace {

// Folder pictures from the style: icon themes are often missing on the
// machines this runs on, and a tree of bare names is hard to read.
class FolderIcons final : public QAbstractFileIconProvider {
public:
    // Both icons are fetched here once, so icon() hands out stored copies and asks nothing of the
    // style while the model fills.
    explicit FolderIcons(QStyle* style)
        : folder_(style->standardIcon(QStyle::SP_DirIcon)), root_(style->standardIcon(QStyle::SP_DriveHDIcon)) {}
    QIcon icon(IconType type) const override { return type == Drive || type == Computer ? root_ : folder_; }
    QIcon icon(const QFileInfo& info) const override { return info.isRoot() ? root_ : folder_; }

private:
    QIcon folder_;
    QIcon root_;
};

}  // namespace

bool MessageBoxPrompts::Ask(const std::string& text) {
    // No is the default button and also what Escape gives, so true comes back only for a
    // deliberate Yes.
    return QMessageBox::question(owner_, Tr(strings::kProgramName), QString::fromStdString(text),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

void MessageBoxPrompts::Warn(const std::string& text) {
    QMessageBox::warning(owner_, Tr(strings::kProgramName), QString::fromStdString(text),
                         QMessageBox::Ok);
}

FolderBrowser::FolderBrowser(const QString& caption, const QString& prompt, const QString& initialFolder,
                             QWidget* owner, FolderPrompts* prompts)
    : QDialog(owner), initialFolder_(initialFolder), prompts_(prompts), ownPrompts_(this) {
    // A prompts object passed in is borrowed: it is not deleted here and must live as long as the
    // dialog.
    if (!prompts_) prompts_ = &ownPrompts_;
    if (!caption.isEmpty()) setWindowTitle(caption);

    promptLabel_ = new QLabel(prompt, this);
    promptLabel_->setWordWrap(true);

    edit_ = new QLineEdit(this);
    edit_->setMaxLength(kMaxPath);
    edit_->setClearButtonEnabled(false);

    model_ = new QFileSystemModel(this);
    // Without QDir::Hidden in the filter, hidden folders are not listed; their paths can still be
    // typed.
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    model_->setReadOnly(true);
    iconProvider_ = std::make_unique<FolderIcons>(style());
    model_->setIconProvider(iconProvider_.get());
    model_->setRootPath(QStringLiteral("/"));

    tree_ = new QTreeView(this);
    tree_->setModel(model_);
    // Column 0 holds the name; size, type and date are hidden.
    for (int c = 1; c < model_->columnCount(); ++c) tree_->hideColumn(c);
    tree_->setHeaderHidden(true);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setUniformRowHeights(true);
    tree_->setAnimated(false);

    buttons_ = new QDialogButtonBox(this);
    QPushButton* ok = buttons_->addButton(Tr(strings::kOk), QDialogButtonBox::AcceptRole);
    buttons_->addButton(Tr(strings::kCancel), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    ok->setEnabled(false);
    connect(buttons_, &QDialogButtonBox::accepted, this, &FolderBrowser::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The edit box sits just above the tree, as wide as it.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(promptLabel_);
    layout->addSpacing(4);
    layout->addWidget(edit_);
    layout->addSpacing(4);
    layout->addWidget(tree_, 1);
    layout->addWidget(buttons_);

    // Connected after setModel, because setModel gives the view a new selection model and a
    // connection to the old one would go silent.
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) { OnCurrentChanged(current); });
    connect(edit_, &QLineEdit::textChanged, this, &FolderBrowser::OnEditChanged);
    scrollTimer_ = new QTimer(this);
    // Starting a running timer restarts it, so a burst of model signals ends in one scroll, 30 ms
    // after the last of them.
    scrollTimer_->setSingleShot(true);
    scrollTimer_->setInterval(30);
    connect(scrollTimer_, &QTimer::timeout, this, &FolderBrowser::ScrollToCurrent);
    auto follow = [this] {
        if (followSelection_) scrollTimer_->start();
    };
    connect(model_, &QFileSystemModel::directoryLoaded, this, follow);
    connect(model_, &QAbstractItemModel::rowsInserted, this, follow);
    connect(model_, &QAbstractItemModel::layoutChanged, this, follow);
    tree_->installEventFilter(this);
    tree_->viewport()->installEventFilter(this);

    resize(420, 460);

    // The initial folder is selected when it exists; otherwise its nearest
    // existing parent is, and the edit box keeps the path as given so that
    // OK offers to create it.
    QString existing = QDir::cleanPath(initialFolder_.isEmpty() ? QDir::currentPath() : initialFolder_);
    // Cuts one component per round. With only /data existing, /data/x/y becomes /data/x and then
    // /data. For /gone the slash is at 0, so the root itself is taken; a relative name without a
    // slash ends with nothing selected.
    while (!QFileInfo(existing).isDir()) {
        const int slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash < 0 || existing == QStringLiteral("/")) {
            existing.clear();
            break;
        }
        existing = slash > 0 ? existing.left(slash) : QStringLiteral("/");
    }
    if (!existing.isEmpty()) SelectFolder(existing);
    // Must follow SelectFolder, whose selection change overwrites the edit box with the parent's
    // path.
    if (!initialFolder_.isEmpty() && !QFileInfo(initialFolder_).isDir()) edit_->setText(initialFolder_);
    edit_->setFocus();
    edit_->selectAll();
}

FolderBrowser::~FolderBrowser() {
    // The model's background gatherer asks the icon provider, so the model
    // (and the view on it) must go before the provider does.
    delete tree_;
    delete model_;
}

QPushButton* FolderBrowser::OkButton() const {
    for (QAbstractButton* b : buttons_->buttons()) {
        if (buttons_->buttonRole(b) == QDialogButtonBox::AcceptRole) return static_cast<QPushButton*>(b);
    }
    return nullptr;
}

int FolderBrowser::Run() {
    // Reset so that a second run that is cancelled does not report the first one's success.
    // result_ follows the typing even without OK, so it counts as the answer only after a return
    // of 1.
    accepted_ = false;
    exec();
    return accepted_ ? 1 : -1;
}

void FolderBrowser::SelectFolder(const QString& path) {
    const QModelIndex index = model_->index(path);
    if (!index.isValid()) return;
    // The parents are expanded first, since a row under a collapsed parent is not laid out and
    // could not be scrolled to.
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent()) tree_->expand(p);
    tree_->setCurrentIndex(index);
    ScrollToCurrent();
}

bool FolderBrowser::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
        case QEvent::KeyPress:
            // Watches the tree and its viewport, not the edit box: typing a path leaves the
            // following on. The event itself is passed on, so the tree still reacts to it.
            followSelection_ = false;
            break;
        default:
            break;
    }
    return QDialog::eventFilter(watched, event);
}

void FolderBrowser::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (followSelection_) scrollTimer_->start();
}

void FolderBrowser::ScrollToCurrent() {
    const QModelIndex current = tree_->currentIndex();
    if (current.isValid()) tree_->scrollTo(current, QAbstractItemView::PositionAtCenter);
}

void FolderBrowser::OnCurrentChanged(const QModelIndex& current) {
    QString path = current.isValid() ? model_->filePath(current) : QString();
    // Only a folder of the local file system, named from its root, can be taken.
    if (path.isEmpty() || !path.startsWith(QLatin1Char('/'))) path.clear();
    edit_->setText(path.left(kMaxPath));
    // Set here as well as in OnEditChanged, because setText emits no signal when the text stays
    // the same.
    OkButton()->setEnabled(!path.isEmpty());
}

void FolderBrowser::OnEditChanged(const QString& text) {
    result_ = text.left(kMaxPath);
    OkButton()->setEnabled(!text.isEmpty());
}

void FolderBrowser::accept() {
    // Read afresh from the edit box, so a typed path and a picked one take the same way through
    // ValidateFolder. On failure accepted_ stays false and the dialog stays open for a correction.
    result_ = edit_->text().left(kMaxPath);
    if (ValidateFolder(result_.toStdString(), *prompts_) != kFolderOk) {
        edit_->setFocus();
        return;
    }
    accepted_ = true;
    done(1);
}

}  // namespace quillo
