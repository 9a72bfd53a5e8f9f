/*
 * Hands out the labels and the link made by the constructor, so callers reach them without
 * searching the child widgets.
 */
#pragma once
// The about box: program name, maker, rights, versions and web address.
#include <QDialog>

class QLabel;

namespace quillo {

class HyperlinkStatic;

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);

    QLabel* NameLabel() const { return name_; }
    QLabel* CompanyLabel() const { return company_; }
    QLabel* RightsLabel() const { return rights_; }
    QLabel* VersionLabel() const { return version_; }
    QLabel* LibraryVersionLabel() const { return libraryVersion_; }
    HyperlinkStatic* Link() const { return link_; }

private:
    // Set once in the constructor and owned by the dialog as its children, so pointers from the
    // accessors must not outlive it.
    QLabel* name_ = nullptr;
    QLabel* company_ = nullptr;
    QLabel* rights_ = nullptr;
    QLabel* version_ = nullptr;
    QLabel* libraryVersion_ = nullptr;
    HyperlinkStatic* link_ = nullptr;
};

}  // namespace quillo
