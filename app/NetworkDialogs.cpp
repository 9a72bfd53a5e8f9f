/*
 * Asks for the login before a connection and edits the network preferences, in two modal forms
 * that share one number parser and one way of warning. Each dialog works on its own copy of the
 * values: WriteControls puts that copy into the widgets, ReadControls takes it back and refuses
 * while a number is out of range, and accept closes the dialog after a successful read. The login
 * keeps the address being edited apart from the stored address and DVR ID, because one text field
 * serves for both; ShowChoice picks which of them is shown and has to run before WriteControls.
 * Callers read Values() after the dialog was accepted.
 */
#include "app/NetworkDialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/Language.h"
#include "app/MessageBoxSink.h"
#include "app/OptionsDialog.h"
#include "res/strings_app.h"

namespace quillo {

namespace {

// The default for warn_ in both dialogs. The static call runs the box modally and returns when it
// is closed, so the focus that ReadControls sets afterwards lands in the faulty field once the
// user is back in the dialog.
void ShowWarning(QWidget* owner, const QString& text) {
    QMessageBox::warning(owner, QString(), text);
}

// Each arg() fills the lowest-numbered place marker still left, so the low bound has to be passed
// first. For a port the two numbers are 1 and 65535.
QString RangeText(unsigned low, unsigned high) {
    return Tr(strings::kEnterIntegerBetween).arg(low).arg(high);
}

// Port 0 is refused as well as anything beyond 16 bits.
constexpr unsigned kMinPort = 1;
constexpr unsigned kMaxPort = 65535;

}  // namespace

// Writes *value on success alone, so a caller's variable keeps its old content after a false. With
// the port range, " 80 " gives 80 and "0080" also gives 80, while an empty field, "-1", "8 0" and
// "0x50" are refused.
bool ReadUnsignedField(const QString& text, unsigned low, unsigned high, unsigned* value) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    // Letting through just the ASCII digits keeps out a sign, which the conversion below would
    // otherwise take, and digits of other scripts.
    for (QChar c : t) {
        if (c < u'0' || c > u'9') return false;
    }
    bool ok = false;
    // Parsed in 64 bits so that a number too large for unsigned is compared with the range instead
    // of wrapping into it: 4294967376 would be 80 in 32 bits. Beyond 64 bits the conversion itself
    // fails and clears ok.
    const qulonglong v = t.toULongLong(&ok);
    if (!ok || v < low || v > high) return false;
    *value = static_cast<unsigned>(v);
    return true;
}

// ---------------------------------------------------------------------------------------------
// LoginDialog

LoginDialog::LoginDialog(const LoginValues& values, QWidget* parent)
    : QDialog(parent), values_(values), warn_(&ShowWarning) {
    setWindowTitle(Tr(strings::kLoginTitle));
    setObjectName(QStringLiteral("LoginDialog"));
    // What the program has to say waits until the login is filled in or cancelled.
    setProperty(MessageBoxSink::kHoldsMessages, true);

    // A placeholder text: ShowChoice replaces it below with the label for an address or for a DVR
    // ID.
    addressLabel_ = new QLabel(Tr(strings::kLoginAddressTemplate), this);
    address_ = new QLineEdit(this);
    address_->setObjectName(QStringLiteral("edit1708"));
    portLabel_ = new QLabel(Tr(strings::kLoginPort), this);
    port_ = new QLineEdit(this);
    port_->setObjectName(QStringLiteral("edit1735"));
    lookup_ = new QCheckBox(Tr(strings::kLoginUseLookup), this);
    lookup_->setObjectName(QStringLiteral("check1710"));
    auto* passwordLabel = new QLabel(Tr(strings::kLoginPassword), this);
    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("edit1706"));
    password_->setEchoMode(QLineEdit::Password);
    // Nothing typed here may reach a clipboard or an input method's history.
    password_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);

    auto* grid = new QGridLayout;
    grid->addWidget(addressLabel_, 0, 0);
    grid->addWidget(address_, 0, 1);
    grid->addWidget(portLabel_, 1, 0);
    grid->addWidget(port_, 1, 1);
    grid->addWidget(lookup_, 2, 0, 1, 2);
    grid->addWidget(passwordLabel, 3, 0);
    grid->addWidget(password_, 3, 1);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(Tr(strings::kLoginButton), QDialogButtonBox::AcceptRole);
    buttons->addButton(Tr(strings::kNetCancel), QDialogButtonBox::RejectRole);
    // Enter in a line edit presses the default button, which is why the event filter installed
    // below has to hold back repeated Enters.
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &LoginDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
    setMinimumWidth(300);

    // ShowChoice loads addressText_ from the stored values and WriteControls copies it into the
    // field, so swapping the two would leave the address empty.
    ShowChoice();
    WriteControls();
    // clicked comes from the user alone; toggled would also fire for the setChecked calls in
    // WriteControls and OnLookupClicked and run the handler again from within itself.
    connect(lookup_, &QCheckBox::clicked, this, &LoginDialog::OnLookupClicked);
    if (values_.useLookup || !values_.dvrAddress.isEmpty()) password_->setFocus();
    // An Enter held down to close a box before this dialog repeats into it: it would log in
    // with the password still empty. Only a press of its own logs in.
    installEventFilter(this);
    // Keys go to the focused child first, so a filter on the dialog alone would see them too late.
    // The search is recursive and takes in the buttons inside the button box; a child created
    // after this loop would not be filtered.
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

// Enter releases are recorded and passed on; an Enter press is swallowed if it is flagged as a
// repeat or carries the time of the last release. With a release at 5000, a press at 5000 is
// dropped and one at 5120 goes through. ShortcutOverride is checked too because Qt sends it ahead
// of the key press itself.
bool LoginDialog::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (type == QEvent::KeyRelease) {
                enterReleasedAt_ = key->timestamp();
                // Needed beside the time: without the flag, the initial 0 would match a press
                // whose timestamp is 0.
                enterReleased_ = true;
            } else if (key->isAutoRepeat() || (enterReleased_ && key->timestamp() == enterReleasedAt_)) {
                // A repeat: the X server sends each as a release and a press of the same moment,
                // and the first this dialog sees may be such a release of a key pressed before it.
                event->accept();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Values() hands out a reference into this object, so a caller has to copy the result while the
// dialog still exists.
LoginDialog::~LoginDialog() {
    // The password goes with the dialog; the caller has its own copy.
    password_->clear();
    values_.password.fill(QChar(0));
}

// Takes the address from values_, not from the field, and does not touch the field itself:
// WriteControls has to follow for the new text to appear.
void LoginDialog::ShowChoice() {
    if (values_.useLookup) {
        addressText_ = values_.dvrId;
        addressLabel_->setText(Tr(strings::kLoginDvrId));
        portLabel_->hide();
        port_->hide();
    } else {
        addressText_ = values_.dvrAddress;
        addressLabel_->setText(Tr(strings::kLoginAddress));
        portLabel_->show();
        port_->show();
    }
}

void LoginDialog::WriteControls() {
    address_->setText(addressText_);
    port_->setText(QString::number(values_.port));
    lookup_->setChecked(values_.useLookup);
    password_->setText(values_.password);
}

// The address goes to addressText_ and not yet to dvrId or dvrAddress; accept decides which one it
// belongs to. On false, the address, the lookup choice and the password have already been taken,
// while the port keeps its last good value. The port test uses isHidden, which reports an explicit
// hide(); isVisible would also be false while the dialog itself is not on screen.
bool LoginDialog::ReadControls() {
    addressText_ = address_->text();
    values_.useLookup = lookup_->isChecked();
    values_.password = password_->text();
    // The port is only asked for while it is shown; a hidden one keeps its value.
    if (port_->isHidden()) return true;
    unsigned port = 0;
    if (!ReadUnsignedField(port_->text(), kMinPort, kMaxPort, &port)) {
        if (warn_) warn_(this, RangeText(kMinPort, kMaxPort));
        port_->setFocus();
        port_->selectAll();
        return false;
    }
    values_.port = port;
    return true;
}

// The box has already flipped when this runs, but the fields still show the previous mode. Ticking
// it therefore checks the visible port first: with 70000 typed there, the user gets the warning
// and the tick is taken back. Unticking finds the port hidden and cannot fail.
void LoginDialog::OnLookupClicked() {
    const bool ticked = lookup_->isChecked();
    if (!ReadControls()) {
        // The switch waits until the shown port can be read.
        lookup_->setChecked(!ticked);
        return;
    }
    // What was typed into the address goes: the stored address or ID is shown.
    ShowChoice();
    // Puts back the port and password that ReadControls has just taken, so they survive the
    // switch.
    WriteControls();
}

// Stores the typed address under the chosen mode alone; the other mode keeps what it had. When the
// port cannot be read, QDialog::accept is not reached and the dialog stays open.
void LoginDialog::accept() {
    if (!ReadControls()) return;
    if (values_.useLookup) {
        values_.dvrId = addressText_;
    } else {
        values_.dvrAddress = addressText_;
    }
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------------
// NetworkOptionsDialog

NetworkOptionsDialog::NetworkOptionsDialog(const NetworkOptionsValues& values, QWidget* parent)
    : QDialog(parent), values_(values), browseFn_(&BrowseForFolder), warn_(&ShowWarning) {
    setWindowTitle(Tr(strings::kNetOptionsTitle));
    setObjectName(QStringLiteral("NetworkOptionsDialog"));

    alwaysOnTop_ = new QCheckBox(Tr(strings::kNetOptionsAlwaysOnTop), this);
    autoReconnection_ = new QCheckBox(Tr(strings::kNetOptionsAutoReconnection), this);
    repeat_ = new QCheckBox(Tr(strings::kNetOptionsRepeat), this);
    accelerated_ = new QCheckBox(Tr(strings::kNetOptionsUseDirectDraw), this);

    timeout_ = new QLineEdit(this);
    timeout_->setObjectName(QStringLiteral("edit1736"));
    auto* timeoutRow = new QHBoxLayout;
    timeoutRow->addWidget(new QLabel(Tr(strings::kNetOptionsTimeout), this));
    timeoutRow->addWidget(timeout_);
    timeoutRow->addWidget(new QLabel(Tr(strings::kNetOptionsSeconds), this));

    auto* ddns = new QGroupBox(Tr(strings::kNetOptionsDdnsGroup), this);
    lookupAddress_ = new QLineEdit(ddns);
    lookupAddress_->setObjectName(QStringLiteral("edit1733"));
    lookupPort_ = new QLineEdit(ddns);
    lookupPort_->setObjectName(QStringLiteral("edit1735"));
    auto* ddnsLayout = new QGridLayout(ddns);
    ddnsLayout->addWidget(new QLabel(Tr(strings::kNetOptionsIp), ddns), 0, 0);
    ddnsLayout->addWidget(lookupAddress_, 0, 1);
    ddnsLayout->addWidget(new QLabel(Tr(strings::kNetOptionsPort), ddns), 1, 0);
    ddnsLayout->addWidget(lookupPort_, 1, 1);

    auto* pathGroup = new QGroupBox(Tr(strings::kNetOptionsPathGroup), this);
    folder_ = new QLineEdit(pathGroup);
    folder_->setObjectName(QStringLiteral("edit1734"));
    browse_ = new QPushButton(Tr(strings::kNetOptionsBrowse), pathGroup);
    // Otherwise Browse would become the default button while it has the focus, and Enter would
    // open the folder choice instead of accepting the dialog.
    browse_->setAutoDefault(false);
    auto* pathLayout = new QHBoxLayout(pathGroup);
    pathLayout->addWidget(folder_, 1);
    pathLayout->addWidget(browse_);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(Tr(strings::kNetOk), QDialogButtonBox::AcceptRole);
    buttons->addButton(Tr(strings::kNetCancel), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &NetworkOptionsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(browse_, &QPushButton::clicked, this, &NetworkOptionsDialog::OnBrowse);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(alwaysOnTop_);
    layout->addWidget(autoReconnection_);
    layout->addWidget(repeat_);
    layout->addWidget(accelerated_);
    layout->addLayout(timeoutRow);
    layout->addWidget(ddns);
    layout->addWidget(pathGroup);
    layout->addStretch(1);
    layout->addWidget(buttons);
    setMinimumWidth(380);

    WriteControls();
}

void NetworkOptionsDialog::WriteControls() {
    alwaysOnTop_->setChecked(values_.alwaysOnTop);
    autoReconnection_->setChecked(values_.autoReconnection);
    repeat_->setChecked(values_.repeat);
    accelerated_->setChecked(values_.useAccelerated);
    timeout_->setText(QString::number(values_.timeoutSeconds));
    lookupAddress_->setText(values_.lookupAddress);
    lookupPort_->setText(QString::number(values_.lookupPort));
    folder_->setText(values_.recordingFolder);
}

// Both numbers are parsed into locals before anything is stored, so a false leaves values_ wholly
// unchanged. The time-out is checked first; if both fields are bad, the port is reported on the
// next try.
bool NetworkOptionsDialog::ReadControls() {
    unsigned timeout = 0;
    // Zero is accepted here, unlike for a port. The upper limit gives 4294967000 milliseconds,
    // just under the 32-bit maximum of 4294967295; one second more would exceed it.
    if (!ReadUnsignedField(timeout_->text(), 0, kMaxTimeoutSeconds, &timeout)) {
        if (warn_) warn_(this, RangeText(0, kMaxTimeoutSeconds));
        timeout_->setFocus();
        timeout_->selectAll();
        return false;
    }
    unsigned lookupPort = 0;
    if (!ReadUnsignedField(lookupPort_->text(), kMinPort, kMaxPort, &lookupPort)) {
        if (warn_) warn_(this, RangeText(kMinPort, kMaxPort));
        lookupPort_->setFocus();
        lookupPort_->selectAll();
        return false;
    }
    values_.alwaysOnTop = alwaysOnTop_->isChecked();
    values_.autoReconnection = autoReconnection_->isChecked();
    values_.repeat = repeat_->isChecked();
    values_.useAccelerated = accelerated_->isChecked();
    values_.timeoutSeconds = timeout;
    values_.lookupAddress = lookupAddress_->text();
    values_.lookupPort = lookupPort;
    values_.recordingFolder = folder_->text();
    return true;
}

void NetworkOptionsDialog::OnBrowse() {
    // Whatever else was changed survives the reload below; a field that cannot
    // be read is reported now rather than lost.
    if (!ReadControls()) return;
    QString chosen;
    // After a cancelled choice the controls need no reload: values_ was just read from them.
    if (!browseFn_ || !browseFn_(this, values_.recordingFolder, &chosen)) return;
    values_.recordingFolder = chosen;
    WriteControls();
}

// Browsing already changes values_ while the dialog is open, so Values() counts as the user's
// choice only once this has succeeded.
void NetworkOptionsDialog::accept() {
    if (!ReadControls()) return;
    QDialog::accept();
}

}  // namespace quillo
