/*
 * Builds the about box in its constructor: an icon beside a column of name, company, rights,
 * versions and link, with an OK button beneath. The texts go through Tr while the box is built,
 * and nothing here sets them again afterwards. The widgets are children of the dialog and the
 * nested layouts are taken over by the outer one, so none of them is deleted by hand.
 */
#include "app/AboutDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "app/Language.h"
#include "controls/HyperlinkStatic.h"
#include "res/strings_app.h"

namespace quillo {

namespace {

// The paths are tried in order and the first that exists wins. With none of them the window icon
// is used, and the style's information icon is the last resort when no window icon is set.
QPixmap AboutIcon(int size) {
    // The about box's own icon when the resources have one, else the program's.
    for (const char* path : {":/bitmap/353", ":/icon/256", ":/bitmap/128"}) {
        if (QFile::exists(QString::fromLatin1(path))) {
            // The shape is kept, so the result may be smaller than size one way: a 32 by 16
            // picture asked for at 64 becomes 64 by 32.
            return QPixmap(QString::fromLatin1(path)).scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
    }
    if (!QApplication::windowIcon().isNull()) return QApplication::windowIcon().pixmap(size, size);
    return QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(size, size);
}

}  // namespace

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(Tr(strings::kAboutTitle));

    auto* icon = new QLabel(this);
    icon->setPixmap(AboutIcon(64));
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    name_ = new QLabel(Tr(strings::kProgramName), this);
    QFont big = name_->font();
    big.setBold(true);
    // Scaled from the label's own font, so the name keeps its proportion to the other texts: 10
    // points become 14.
    big.setPointSizeF(big.pointSizeF() * 1.4);
    name_->setFont(big);
    company_ = new QLabel(Tr(strings::AppString(strings::kCompanyLine)), this);
    rights_ = new QLabel(Tr(strings::kAboutRights), this);
    rights_->setWordWrap(true);

    version_ = new QLabel(Tr(strings::kProgramVersion), this);
    libraryVersion_ = new QLabel(Tr(strings::kPlaybackLibraryVersion), this);
    auto* versions = new QGridLayout;
    versions->setHorizontalSpacing(8);
    versions->addWidget(new QLabel(Tr(strings::kAboutVersion), this), 0, 0);
    versions->addWidget(version_, 0, 1);
    versions->addWidget(new QLabel(Tr(strings::kAboutLibraryVersion), this), 1, 0);
    versions->addWidget(libraryVersion_, 1, 1);
    // The value column takes the spare width, which keeps the numbers next to their captions.
    versions->setColumnStretch(1, 1);

    // The project's link control: hover colour, the address as tooltip, and a message box naming
    // the failure when the desktop has no handler for web pages.
    link_ = new HyperlinkStatic(Tr(strings::kAboutWebAddress), this);
    link_->setObjectName(QStringLiteral("link"));

    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    text->addWidget(name_);
    text->addWidget(company_);
    text->addWidget(rights_);
    text->addSpacing(6);
    text->addLayout(versions);
    text->addSpacing(6);
    text->addWidget(link_);

    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addLayout(text, 1);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(Tr(strings::kOk), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(8);
    layout->addWidget(buttons);
    // The dialog is held at the size its contents ask for, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace quillo
