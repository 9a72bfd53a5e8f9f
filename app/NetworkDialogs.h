#pragma once
// The two network-mode dialogs. LoginDialog asks, before every connection,
// where the DVR is (an address and port, or a DVR ID for the lookup service)
// and for the password; NetworkOptionsDialog edits the network preferences.
// Both read their number fields as unsigned decimals and stay open, with a
// message, when one cannot be read.
#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quillo {

struct LoginValues {
    bool useLookup = false;
    unsigned port = 0;
    QString dvrAddress;
    QString dvrId;
    // Lives only in memory, for the one connection it is asked for.
    QString password;
};

class LoginDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 307;

    explicit LoginDialog(const LoginValues& values, QWidget* parent = nullptr);
    ~LoginDialog() override;

    // After OK: what the user chose (the password included).
    const LoginValues& Values() const { return values_; }

    // How a field that cannot be read is reported; tests record instead of showing.
    using WarnFunction = std::function<void(QWidget* owner, const QString& text)>;
    void SetWarn(WarnFunction warn) { warn_ = std::move(warn); }

    QLabel* AddressLabel() const { return addressLabel_; }
    QLineEdit* AddressEdit() const { return address_; }
    QLabel* PortLabel() const { return portLabel_; }
    QLineEdit* PortEdit() const { return port_; }
    QCheckBox* LookupBox() const { return lookup_; }
    QLineEdit* PasswordEdit() const { return password_; }

public slots:
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool ReadControls();
    void WriteControls();
    // Address text and labels for the current choice of direct or lookup.
    void ShowChoice();
    void OnLookupClicked();

    LoginValues values_;
    QString addressText_;
    WarnFunction warn_;
    QLabel* addressLabel_ = nullptr;
    QLineEdit* address_ = nullptr;
    QLabel* portLabel_ = nullptr;
    QLineEdit* port_ = nullptr;
    QCheckBox* lookup_ = nullptr;
    QLineEdit* password_ = nullptr;
    // When Enter was last let go, to tell the key's repeats from a press of its own.
    quint64 enterReleasedAt_ = 0;
    bool enterReleased_ = false;
};

struct NetworkOptionsValues {
    bool alwaysOnTop = false;
    bool autoReconnection = false;
    bool repeat = false;  // the player's Repeat setting, offered here as well
    bool useAccelerated = false;
    unsigned timeoutSeconds = 0;
    QString lookupAddress;
    unsigned lookupPort = 0;
    QString recordingFolder;
};

class NetworkOptionsDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 351;
    // Seconds whose milliseconds still fit the session's 32-bit time-out.
    static constexpr unsigned kMaxTimeoutSeconds = 4294967;

    explicit NetworkOptionsDialog(const NetworkOptionsValues& values, QWidget* parent = nullptr);

    const NetworkOptionsValues& Values() const { return values_; }

    using BrowseFunction = std::function<bool(QWidget* owner, const QString& initial, QString* chosen)>;
    void SetBrowse(BrowseFunction browse) { browseFn_ = std::move(browse); }
    using WarnFunction = LoginDialog::WarnFunction;
    void SetWarn(WarnFunction warn) { warn_ = std::move(warn); }

    QCheckBox* AlwaysOnTopBox() const { return alwaysOnTop_; }
    QCheckBox* AutoReconnectionBox() const { return autoReconnection_; }
    QCheckBox* RepeatBox() const { return repeat_; }
    QCheckBox* AcceleratedBox() const { return accelerated_; }
    QLineEdit* TimeoutEdit() const { return timeout_; }
    QLineEdit* LookupAddressEdit() const { return lookupAddress_; }
    QLineEdit* LookupPortEdit() const { return lookupPort_; }
    QLineEdit* FolderEdit() const { return folder_; }
    QPushButton* BrowseButton() const { return browse_; }

public slots:
    void accept() override;

private:
    bool ReadControls();
    void WriteControls();
    void OnBrowse();

    NetworkOptionsValues values_;
    BrowseFunction browseFn_;
    WarnFunction warn_;
    QCheckBox* alwaysOnTop_ = nullptr;
    QCheckBox* autoReconnection_ = nullptr;
    QCheckBox* repeat_ = nullptr;
    QCheckBox* accelerated_ = nullptr;
    QLineEdit* timeout_ = nullptr;
    QLineEdit* lookupAddress_ = nullptr;
    QLineEdit* lookupPort_ = nullptr;
    QLineEdit* folder_ = nullptr;
    QPushButton* browse_ = nullptr;
};

// An unsigned decimal within [low, high], as the number fields take it
// (surrounding blanks allowed). False for anything else.
bool ReadUnsignedField(const QString& text, unsigned low, unsigned high, unsigned* value);

}  // namespace quillo
