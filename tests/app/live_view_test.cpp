// The main window's live view against the DVR simulator on 127.0.0.1: the mode commands,
// connect and disconnect, every remote-control key, the refusal messages, local recording
// and the network options.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QThread>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "app/Commands.h"
#include "app/Language.h"
#include "app/MainDialog.h"
#include "app/MainLayout.h"
#include "app/MessageBoxSink.h"
#include "app/NetworkDialogs.h"
#include "app/VideoView.h"
#include "app/ViewerApp.h"
#include "common/testutil.h"
#include "controls/BitmapButton.h"
#include "controls/Statics.h"
#include "net/DvrSimulator.h"
#include "platform/IniFile.h"
#include "platform/RecordingPath.h"
#include "res/strings_app.h"
#include "res/strings_main.h"
#include "AppTestSupport.h"

namespace quillo {
namespace {

using test::EnsureApp;

// The simulator and the login hook share it so that logins match, and it is the text searched for
// in the written profile.
constexpr const char* kPassword = "s3cret-pw";

bool WaitFor(const std::function<bool()>& done, int ms = 10000) { return test::WaitFor(done, ms); }

QString AppText(int id) { return QString::fromUtf8(strings::AppString(id)); }

// The DVR keys as the remote-control table gives them.
struct KeyCase {
    int id;
    int code;
};
// The order counts: the connect test sends the keys in this order and expects the same codes back,
// and its check of the raw message relies on the last entry being 25. Codes are not unique, as
// three commands send 15, and they jump from 4 for channel 4 to 21 for channel 5.
constexpr KeyCase kKeys[] = {
    {cmd::kChannel1, 1},     {cmd::kChannel1 + 1, 2}, {cmd::kChannel1 + 2, 3}, {cmd::kChannel1 + 3, 4},
    {cmd::kDvrSplit, 5},     {cmd::kDvrRecord, 6},    {cmd::kDvrRewind, 7},    {cmd::kDvrStop, 8},
    {cmd::kDvrPause, 9},     {cmd::kDvrFastForward, 10}, {cmd::kDvrPlay, 11},  {cmd::kDvrMenu, 12},
    {cmd::kDvrUp, 13},       {cmd::kDvrDown, 14},     {cmd::kDvrSelect, 15},   {cmd::kSequence, 15},
    {cmd::kNetSplit4, 15},   {cmd::kChannel5, 21},    {cmd::kChannel5 + 1, 22}, {cmd::kChannel5 + 2, 23},
    {cmd::kChannel5 + 3, 24}, {cmd::kChannel5 + 4, 25},
};

// A recording is named after the second it starts in: the names of the next few
// seconds' recordings in folder, made as pipes. Empty when one could not be made.
std::vector<std::string> RecordingPipes(const std::string& folder) {
    std::filesystem::create_directory(folder);
    std::vector<std::string> fifos;
    const std::time_t now = std::time(nullptr);
    for (int i = 0; i < 4; ++i) {
        const std::time_t t = now + i;
        std::tm local{};
        localtime_r(&t, &local);
        fifos.push_back(LocalRecordingPath(folder, local));
        if (::mkfifo(fifos.back().c_str(), 0600) != 0) return {};
    }
    return fifos;
}

TEST(LiveViewRules, KeysRecordingAndModes) {
    for (const KeyCase& k : kKeys) EXPECT_EQ(DvrKeyCode(k.id), k.code) << k.id;
    EXPECT_EQ(DvrKeyCode(cmd::kPlay), 0);

    CommandState s;
    s.engineMode = EngineMode::kNetwork;
    for (const KeyCase& k : kKeys) EXPECT_FALSE(EvaluateCommand(k.id, s).enabled) << k.id;
    EXPECT_FALSE(EvaluateCommand(cmd::kStartLocalRecording, s).enabled);
    EXPECT_FALSE(EvaluateCommand(cmd::kStopLocalRecording, s).enabled);
    EXPECT_TRUE(EvaluateCommand(cmd::kConnect, s).enabled);
    EXPECT_TRUE(EvaluateCommand(cmd::kNetworkOptions, s).enabled);
    EXPECT_TRUE(EvaluateCommand(cmd::kNetViewerMode, s).checked);
    EXPECT_FALSE(EvaluateCommand(cmd::kPlayerMode, s).checked);
    s.loggedIn = true;
    for (const KeyCase& k : kKeys) EXPECT_TRUE(EvaluateCommand(k.id, s).enabled) << k.id;
    EXPECT_TRUE(EvaluateCommand(cmd::kStartLocalRecording, s).enabled);
    s.recording = true;
    EXPECT_FALSE(EvaluateCommand(cmd::kStartLocalRecording, s).enabled);
    EXPECT_TRUE(EvaluateCommand(cmd::kStopLocalRecording, s).enabled);
    s.loggedIn = false;  // a recording outlives a lost connection
    EXPECT_TRUE(EvaluateCommand(cmd::kStopLocalRecording, s).enabled);
    s.engineMode = EngineMode::kPlayer;
    EXPECT_TRUE(EvaluateCommand(cmd::kPlayerMode, s).checked);
    EXPECT_FALSE(EvaluateCommand(cmd::kNetViewerMode, s).checked);
}

TEST(LiveViewRules, SessionEndedMessageFollowsTheReason) {
    struct Case {
        // Three texts have a message of their own; the others, the empty one included, fall to the
        // general network error.
        const char* error;
        int id;
    } cases[] = {
        {"Incorrect password.", strings::kWrongPassword},
        {"Too many client.", strings::kTooManyConnections},
        {"No response from server.", strings::kNoResponse},
        {"Bad network", strings::kNetworkError},
        {"Unkown error.", strings::kNetworkError},
        {"LOGIN ERROR", strings::kNetworkError},
        {"DDNS LOGIN ERROR", strings::kNetworkError},
        {"", strings::kNetworkError},
    };
    for (const Case& c : cases) EXPECT_EQ(SessionEndedMessageId(c.error), c.id) << c.error;
}

// A port of 0 in the result means that none was given, which is why "host:0" is refused rather
// than read as a port. A bare "::1" is all host, so an IPv6 address needs brackets to carry a
// port. 65536 is one past the largest 16-bit port.
TEST(LiveViewRules, ConnectTargets) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        int port;
    } cases[] = {
        {"127.0.0.1", true, "127.0.0.1", 0},   {"127.0.0.1:8841", true, "127.0.0.1", 8841},
        {"localhost:1", true, "localhost", 1}, {"[::1]:9000", true, "::1", 9000},
        {"::1", true, "::1", 0},               {"host:0", false, "", 0},
        {"host:65536", false, "", 0},          {"host:x", false, "", 0},
        {":8841", false, "", 0},               {"", false, "", 0},
    };
    for (const Case& c : cases) {
        QString host;
        // No case expects -1, so a port the parser forgot to write shows up as a failure.
        int port = -1;
        EXPECT_EQ(ParseConnectTarget(QString::fromUtf8(c.text), &host, &port), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(host, QString::fromUtf8(c.host)) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }
    QStringList args{QStringLiteral("quillo-viewer"), QStringLiteral("--connect"), QStringLiteral("127.0.0.1:9")};
    ViewerArguments a = ParseViewerArguments(args);
    // -1 means the viewer should go on and start; 2 is the exit code when --connect has no target
    // after it.
    EXPECT_EQ(a.exitCode, -1);
    EXPECT_EQ(a.connectHost, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(a.connectPort, 9);
    EXPECT_EQ(ParseViewerArguments({QStringLiteral("quillo-viewer"), QStringLiteral("--connect")}).exitCode, 2);
}

class LiveViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApp();
        profile = dir.File("quillo-viewer.INI");
    }

    // A second call replaces the simulator. A failed ASSERT here leaves only this helper, and the
    // calling test runs on.
    void StartSimulator(DvrScenario scenario = DvrScenario::kAccept, bool lookup = false) {
        DvrSimulatorOptions o;
        o.password = kPassword;
        o.scenario = scenario;
        o.lookup = lookup;
        sim = std::make_unique<DvrSimulator>(o);
        std::string error;
        ASSERT_TRUE(sim->Start(error)) << error;
    }

    // Each call rewrites the whole file, and extra lands in the same section as the fixed keys, so
    // it should be complete "key=value" lines.
    void WriteProfile(const std::string& extra) {
        std::ofstream out(profile);
        out << "[Quillo Viewer]\nIP Address=127.0.0.1\nPort=" << sim->Port() << "\nLocal Recording Path="
            << dir.File("rec") << "\n" << extra;
    }

    // The hooks replace the modal dialogs, which would otherwise block the test. Login and network
    // options each record the values they were shown, hand them back as if OK had been pressed,
    // and change only the password or what changeOptions asks for.
    std::unique_ptr<MainDialog> Make() {
        MainDialogOptions options;
        options.profilePath = profile;
        options.information = [this](const QString&, const QString& text) { messages.push_back(text); };
        options.login = [this](QWidget*, const LoginValues& in, LoginValues* out) {
            loginShown = in;
            *out = in;
            out->password = QString::fromUtf8(kPassword);
            return true;
        };
        options.networkOptions = [this](QWidget*, const NetworkOptionsValues& in, NetworkOptionsValues* out) {
            optionsShown = in;
            *out = in;
            // Stays in force for each later run of the options command until a test replaces it.
            if (changeOptions) changeOptions(*out);
            return true;
        };
        auto dialog = std::make_unique<MainDialog>(std::move(options));
        dialog->OnInitDialog();
        dialog->show();
        QApplication::processEvents();
        return dialog;
    }

    // Finds an entry by the command id kept in its data, passing over entries that open a submenu.
    // Gives null when the menu lacks the command, which is how the mode test checks for absence.
    static QAction* MenuItem(QMenu* menu, int id) {
        for (QAction* a : menu->actions()) {
            if (a->data().toInt() == id && !a->menu()) return a;
        }
        return nullptr;
    }

    // The window in live view, logged in to a simulator of its own, ready for a recording into a
    // pipe: SIGPIPE, which a reader that goes away would raise, ignored as the viewer does.
    void LoggedInLive(std::unique_ptr<MainDialog>& d) {
        ASSERT_NO_FATAL_FAILURE(StartSimulator());
        WriteProfile("");
        d = Make();
        ASSERT_TRUE(d->Execute(cmd::kNetViewerMode));
        ASSERT_TRUE(ConnectAndLogIn(*d));
        std::signal(SIGPIPE, SIG_IGN);
    }

    bool ConnectAndLogIn(MainDialog& d) {
        if (!d.Execute(cmd::kConnect)) return false;
        return WaitFor([&] { return d.Live().IsLoggedIn(); });
    }

    test::TempDir dir;
    std::string profile;
    std::unique_ptr<DvrSimulator> sim;
    std::vector<QString> messages;
    LoginValues loginShown;
    NetworkOptionsValues optionsShown;
    std::function<void(NetworkOptionsValues&)> changeOptions;
};

TEST_F(LiveViewTest, ModeCommandsSwitchLayoutPanelAndMenu) {
    StartSimulator();
    WriteProfile("");
    auto d = Make();
    ASSERT_TRUE(d->Execute(cmd::kNetViewerMode));
    EXPECT_EQ(d->Output().GetMode(), EngineMode::kNetwork);
    EXPECT_EQ(d->Output().Display().GetSlotCount(), 1);
    EXPECT_EQ(d->Status()->PanelKind(), StatusPanel::kNetworkPanel);
    EXPECT_EQ(d->ContextPopup(), d->Popup(1));
    EXPECT_FALSE(d->Button(cmd::kConnect)->isHidden());
    EXPECT_FALSE(d->Button(cmd::kDvrMenu)->isHidden());
    EXPECT_TRUE(d->Button(cmd::kPlay)->isHidden());
    // Both mode buttons stay hidden; the network menu offers the two commands, the
    // player's the way into the live view (NetViewer) but not the mode it is in.
    EXPECT_TRUE(d->Button(cmd::kPlayerMode)->isHidden());
    EXPECT_TRUE(d->Button(cmd::kNetViewerMode)->isHidden());
    EXPECT_NE(MenuItem(d->Popup(1), cmd::kPlayerMode), nullptr);
    EXPECT_NE(MenuItem(d->Popup(4), cmd::kNetViewerMode), nullptr);
    EXPECT_EQ(MenuItem(d->Popup(4), cmd::kPlayerMode), nullptr);
    emit d->Popup(1)->aboutToShow();
    EXPECT_TRUE(MenuItem(d->Popup(1), cmd::kNetViewerMode)->isChecked());
    EXPECT_EQ(MenuItem(d->Popup(1), cmd::kConnect)->text(), "&Connect...");
    EXPECT_FALSE(d->Action(cmd::kDvrPlay)->isEnabled());

    ASSERT_TRUE(d->Execute(cmd::kPlayerMode));
    EXPECT_EQ(d->Output().GetMode(), EngineMode::kPlayer);
    EXPECT_EQ(d->Output().Display().GetSlotCount(), 4);
    EXPECT_EQ(d->Status()->PanelKind(), StatusPanel::kPlayerPanel);
    EXPECT_EQ(d->ContextPopup(), d->Popup(4));
    EXPECT_TRUE(d->Button(cmd::kConnect)->isHidden());
}

// The live view is reachable from player mode: its popup offers NetViewer and
// Connect..., which logs in and switches to the live view.
TEST_F(LiveViewTest, PlayerPopupReachesTheLiveView) {
    StartSimulator();
    WriteProfile("");
    auto d = Make();
    ASSERT_EQ(d->ContextPopup(), d->Popup(4));
    QMenu* popup = d->Popup(4);
    emit popup->aboutToShow();
    QAction* netViewer = MenuItem(popup, cmd::kNetViewerMode);
    QAction* connect = MenuItem(popup, cmd::kConnect);
    ASSERT_TRUE(netViewer && connect);
    EXPECT_TRUE(netViewer->isEnabled());
    EXPECT_FALSE(netViewer->isChecked());
    EXPECT_EQ(connect->text(), Tr(strings::kNetConnect));
    connect->trigger();
    EXPECT_EQ(d->Output().GetMode(), EngineMode::kNetwork);
    EXPECT_EQ(d->ContextPopup(), d->Popup(1));
    ASSERT_TRUE(WaitFor([&] { return d->Live().IsLoggedIn(); }));
    // And back again.
    ASSERT_TRUE(d->Execute(cmd::kPlayerMode));
    emit popup->aboutToShow();
    EXPECT_EQ(connect->text(), Tr(strings::kNetConnect));
    netViewer->trigger();
    EXPECT_EQ(d->Output().GetMode(), EngineMode::kNetwork);
}

// A box the start-up shows (no sound device) is read and closed before the login
// dialog of --connect opens: the modal login would cover it and keep it from closing.
TEST_F(LiveViewTest, CommandLineLoginWaitsForTheStartUpsMessage) {
    StartSimulator();
    WriteProfile("");
    std::vector<std::string> order;
    MessageBoxSink sink([&](const QString&, const QString& text) {
        order.push_back("box " + text.toStdString());
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 300) QApplication::processEvents();  // the user reads it
        order.push_back("box closed");
    });
    sink.Install();
    MainDialogOptions options;
    options.profilePath = profile;
    options.login = [&](QWidget*, const LoginValues& in, LoginValues* out) {
        order.push_back(MessageBoxSink::InstalledBusy() ? "login over a box" : "login");
        *out = in;
        out->password = QString::fromUtf8(kPassword);
        return true;
    };
    MainDialog d(std::move(options));
    d.ConnectFromCommandLine(QStringLiteral("127.0.0.1"), sim->Port());
    Messages().Show("Sound device open error !");
    d.OnInitDialog();
    d.show();
    ASSERT_TRUE(WaitFor([&] {
        QApplication::processEvents();
        return d.Live().IsLoggedIn();
    }));
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order[0], "box Sound device open error !");
    EXPECT_EQ(order[1], "box closed");
    EXPECT_EQ(order.back(), "login");
    EXPECT_EQ(std::count(order.begin(), order.end(), std::string("login over a box")), 0);
}

// The other way round: what is reported while the login dialog is open (the sound
// re-opened for the live view, a fault from a thread) waits until it closes, and
// comes then, once; other modal dialogs get their boxes at once.
TEST_F(LiveViewTest, MessagesWaitForTheLoginDialog) {
    std::vector<std::string> shown;
    MessageBoxSink sink([&](const QString&, const QString& text) { shown.push_back(text.toStdString()); });
    sink.Install();
    auto pump = [](int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) QApplication::processEvents();
    };
    {
        LoginDialog login(LoginValues{});
        login.setWindowModality(Qt::ApplicationModal);
        login.show();
        pump(50);
        ASSERT_EQ(QApplication::activeModalWidget(), &login);
        Messages().Show("Sound device open error !");
        std::thread([] { Messages().Show("Sound out fail !"); }).join();
        Messages().Show("Sound device open error !");
        pump(4 * MessageBoxSink::kHoldRetryMs);
        EXPECT_TRUE(shown.empty()) << shown.front();
        login.PasswordEdit()->setText(QStringLiteral("typed"));
        login.reject();
    }
    ASSERT_TRUE(WaitFor([&] {
        QApplication::processEvents();
        return shown.size() >= 2;
    }));
    pump(50);
    EXPECT_EQ(shown, (std::vector<std::string>{"Sound device open error !", "Sound out fail !"}));

    QDialog other;
    other.setWindowModality(Qt::ApplicationModal);
    other.show();
    pump(50);
    Messages().Show("Yuv Buf Allocation Failed!");
    ASSERT_TRUE(WaitFor([&] {
        QApplication::processEvents();
        return shown.size() == 3;
    }));
    EXPECT_TRUE(other.isVisible());
}

// A login dialog filled from --connect and cancelled offers the same address next time.
TEST_F(LiveViewTest, CancelledCommandLineLoginKeepsTheAddress) {
    StartSimulator();
    WriteProfile("");
    MainDialogOptions options;
    options.profilePath = profile;
    int shown = 0;
    options.login = [&](QWidget*, const LoginValues& in, LoginValues* out) {
        loginShown = in;
        *out = in;
        out->password = QString::fromUtf8(kPassword);
        return ++shown > 1;
    };
    MainDialog d(std::move(options));
    d.ConnectFromCommandLine(QStringLiteral("localhost"), sim->Port());
    d.OnInitDialog();
    d.show();
    ASSERT_TRUE(WaitFor([&] {
        QApplication::processEvents();
        return shown == 1;
    }));
    EXPECT_EQ(loginShown.dvrAddress, QStringLiteral("localhost"));
    EXPECT_FALSE(d.Live().IsRunning());
    loginShown = LoginValues{};
    ASSERT_TRUE(d.Execute(cmd::kConnect));
    EXPECT_EQ(loginShown.dvrAddress, QStringLiteral("localhost"));
    EXPECT_EQ(loginShown.port, unsigned(sim->Port()));
    EXPECT_TRUE(WaitFor([&] { return d.Live().IsLoggedIn(); }));
}

TEST_F(LiveViewTest, ConnectSendsEveryKeyAndDisconnects) {
    StartSimulator();
    WriteProfile("");
    auto d = Make();
    ASSERT_TRUE(d->Execute(cmd::kNetViewerMode));
    ASSERT_TRUE(ConnectAndLogIn(*d)) << d->Live().GetLastErrorText();
    EXPECT_FALSE(loginShown.useLookup);
    EXPECT_EQ(loginShown.dvrAddress, "127.0.0.1");
    EXPECT_EQ(loginShown.port, sim->Port());
    EXPECT_TRUE(loginShown.password.isEmpty());
    ASSERT_TRUE(WaitFor([&] { return d->Live().LivePictures() > 3; }));
    d->OnStatusTimer();
    EXPECT_EQ(d->Status()->ConnectionState(), 3);
    emit d->Popup(1)->aboutToShow();
    EXPECT_EQ(MenuItem(d->Popup(1), cmd::kConnect)->text(), "Disconnect");
    EXPECT_EQ(d->Button(cmd::kConnect)->toolTip(), AppText(strings::kDisconnectTip));

    std::vector<int> expected;
    for (const KeyCase& k : kKeys) {
        ASSERT_TRUE(d->Execute(k.id)) << k.id;
        expected.push_back(k.code);
    }
    ASSERT_TRUE(WaitFor([&] { return sim->Summary().keys.size() >= expected.size(); }));
    EXPECT_EQ(sim->Summary().keys, expected);
    // The last key went out as 00 00 01 FE "0010" "0085" "0019".
    bool seen = false;
    for (const std::vector<uint8_t>& m : sim->ReceivedMessages()) {
        if (m.size() == 16 && std::string(m.begin() + 8, m.begin() + 12) == "0085") {
            EXPECT_EQ(std::string(m.begin() + 4, m.end()), "001000850019");
            seen = true;
        }
    }
    EXPECT_TRUE(seen);

    ASSERT_TRUE(d->Execute(cmd::kConnect));  // disconnect
    EXPECT_FALSE(d->Live().IsRunning());
    EXPECT_FALSE(d->Live().IsLoggedIn());
    emit d->Popup(1)->aboutToShow();
    EXPECT_EQ(MenuItem(d->Popup(1), cmd::kConnect)->text(), "&Connect...");
    EXPECT_EQ(d->Button(cmd::kConnect)->toolTip(), AppText(strings::kConnectTip));
    EXPECT_FALSE(d->Action(cmd::kChannel1)->isEnabled());
    EXPECT_TRUE(messages.empty());

    // Nothing of the password reaches the profile.
    d->Execute(cmd::kExit);
    std::ifstream in(profile);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().find(kPassword), std::string::npos);
}

TEST_F(LiveViewTest, LookupKeepsTheDirectAddress) {
    StartSimulator(DvrScenario::kAccept, true);
    std::ostringstream extra;
    extra << "DynamicIp=1\nDvrName=DVR000\nDdns Ip=127.0.0.1\nDdns Port=" << sim->LookupPort() << "\n";
    {
        std::ofstream out(profile);
        out << "[Quillo Viewer]\nIP Address=127.0.0.9\nPort=1\n" << extra.str();
    }
    auto d = Make();
    ASSERT_TRUE(d->Execute(cmd::kNetViewerMode));
    ASSERT_TRUE(ConnectAndLogIn(*d)) << d->Live().GetLastErrorText();
    EXPECT_TRUE(loginShown.useLookup);
    EXPECT_EQ(loginShown.dvrId, "DVR000");
    EXPECT_EQ(d->Settings().ipAddress, "127.0.0.9");
    EXPECT_EQ(sim->Summary().lookups, 1u);
}

TEST_F(LiveViewTest, EachFailureHasItsOwnMessage) {
    struct Case {
        DvrScenario scenario;
        int message;
    } cases[] = {
        {DvrScenario::kRefusePassword, strings::kWrongPassword},
        {DvrScenario::kRefuseTooMany, strings::kTooManyConnections},
        {DvrScenario::kRefuseNetwork, strings::kNetworkError},
        {DvrScenario::kNoReply, strings::kNoResponse},
        {DvrScenario::kDisconnectNotice, strings::kServerDisconnected},
    };
    for (const Case& c : cases) {
        StartSimulator(c.scenario);
        // A one-second time-out: a DVR that never answers is given up after one reply wait.
        WriteProfile("Timeout=1\n");
        messages.clear();
        auto d = Make();
        ASSERT_TRUE(d->Execute(cmd::kNetViewerMode));
        ASSERT_TRUE(d->Execute(cmd::kConnect));
        ASSERT_TRUE(WaitFor([&] { return !messages.empty(); }, 15000)) << int(c.scenario);
        EXPECT_TRUE(messages[0].startsWith(AppText(c.message))) << messages[0].toStdString();
        EXPECT_FALSE(d->Live().IsRunning());
        EXPECT_EQ(d->Button(cmd::kConnect)->toolTip(), AppText(strings::kConnectTip));
        sim->Stop();
    }
}

TEST_F(LiveViewTest, LocalRecordingStartsOnlyLoggedInAndCompletesOnDisconnect) {
    StartSimulator();
    WriteProfile("");
    auto d = Make();
    ASSERT_TRUE(d->Execute(cmd::kNetViewerMode));
    EXPECT_FALSE(d->Execute(cmd::kStartLocalRecording));
    ASSERT_TRUE(ConnectAndLogIn(*d));
    ASSERT_TRUE(d->Execute(cmd::kStartLocalRecording));
    EXPECT_TRUE(d->Live().IsRecording());
    EXPECT_FALSE(d->Action(cmd::kStartLocalRecording)->isEnabled());
    const std::string file = d->Recorder().FileName();
    EXPECT_EQ(file.rfind(dir.File("rec") + "/", 0), 0u) << file;
    EXPECT_EQ(std::filesystem::path(file).filename().string().size(), 19u);
    ASSERT_TRUE(WaitFor([&] { return d->Recorder().PicturesWritten() > 5; }));
    // Disconnecting ends the recording with the file complete.
    ASSERT_TRUE(d->Execute(cmd::kConnect));
    EXPECT_FALSE(d->Live().IsRecording());
    EXPECT_EQ(test::ListDir(dir.File("rec")), std::vector<std::string>{std::filesystem::path(file).filename().string()});
    EXPECT_EQ(std::filesystem::file_size(file) % 4096, 0u);
    EXPECT_FALSE(d->Action(cmd::kStopLocalRecording)->isEnabled());

    // A folder that cannot be made is reported, and Start stays offered.
    ASSERT_TRUE(ConnectAndLogIn(*d));
    changeOptions = [&](NetworkOptionsValues& v) { v.recordingFolder = QString::fromStdString(dir.File("no/such")); };
    ASSERT_TRUE(d->Execute(cmd::kNetworkOptions));
    ASSERT_TRUE(d->Execute(cmd::kStartLocalRecording));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("no/such"))) << messages[0].toStdString();
    EXPECT_TRUE(d->Action(cmd::kStartLocalRecording)->isEnabled());
}

// Beyond the four cameras of the buttons: cameras 5-9 from the menu and every
// camera from the keyboard (Ctrl + digit); a snapshot of the live picture.
TEST_F(LiveViewTest, MoreCamerasAndSnapshotsInLiveView) {
    ASSERT_NO_FATAL_FAILURE(StartSimulator());
    const std::string capture = dir.File("capture");
    WriteProfile("Capture Path=" + capture + "\n");
    auto d = Make();
    ASSERT_TRUE(d->Execute(cmd::kNetViewerMode));
    ASSERT_TRUE(ConnectAndLogIn(*d));
    QMenu* popup = d->Popup(1);
    emit popup->aboutToShow();
    QMenu* more = nullptr;
    for (QAction* a : popup->actions()) {
        if (!a->menu()) continue;
        for (QAction* b : a->menu()->actions())
            if (b->menu() && MenuItem(b->menu(), cmd::kChannel5)) more = b->menu();
    }
    ASSERT_NE(more, nullptr);
    for (int c = 0; c < 5; ++c) {
        QAction* item = MenuItem(more, cmd::kChannel5 + c);
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->text().endsWith(QStringLiteral("Ctrl + ") + QString::number(c + 5))) << item->text().toStdString();
    }
    MenuItem(more, cmd::kChannel5 + 2)->trigger();
    for (int digit = 1; digit <= 9; ++digit) {
        const int id = digit <= 4 ? cmd::kChannel1 + digit - 1 : cmd::kChannel5 + digit - 5;
        EXPECT_TRUE(d->Action(id)->shortcuts().contains(QKeySequence(Qt::ControlModifier | Qt::Key(Qt::Key_0 + digit))))
            << digit;
        d->Action(id)->trigger();
    }
    const std::vector<int> expected = {23, 1, 2, 3, 4, 21, 22, 23, 24, 25};
    ASSERT_TRUE(WaitFor([&] { return sim->Summary().keys.size() >= expected.size(); }));
    EXPECT_EQ(sim->Summary().keys, expected);

    // The snapshot is offered and saves the live picture.
    ASSERT_NE(MenuItem(popup, cmd::kSnapshot), nullptr);
    ASSERT_TRUE(WaitFor([&] { return d->Output().Display().HasPicture(0); }));
    ASSERT_TRUE(d->Execute(cmd::kSnapshot));
    const std::vector<std::string> saved = test::ListDir(capture);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].substr(saved[0].size() - 4), ".bmp");
    EXPECT_GT(std::filesystem::file_size(capture + "/" + saved[0]), 640u * 224u);
}

// The network panel tells what the live view is doing: the recording (time and
// size), pictures/s and kbit/s, a stall with its seconds, reconnections; its
// tooltip the DVR's status reports.
TEST_F(LiveViewTest, StatusPanelShowsRecordingRatesStallAndReconnects) {
    std::unique_ptr<MainDialog> d;
    ASSERT_NO_FATAL_FAILURE(LoggedInLive(d));
    StatusPanel* panel = d->Status();
    auto until = [&](const std::function<bool()>& done) {
        return WaitFor([&] {
            QApplication::processEvents();
            return done();
        });
    };
    ASSERT_TRUE(until([&] { return panel->LiveText().contains(QStringLiteral("pic/s")); }));
    EXPECT_TRUE(panel->LiveRecordingText().isEmpty());
    ASSERT_TRUE(until([&] {
        const QString t = panel->LiveText();
        return t.contains(QStringLiteral("kbit/s")) && !t.startsWith(QStringLiteral("0.0 "));
    })) << panel->LiveText().toStdString();
    ASSERT_TRUE(d->Execute(cmd::kStartLocalRecording));
    ASSERT_TRUE(until([&] { return panel->LiveRecordingText().startsWith(QStringLiteral("00:00:")); }));
    EXPECT_TRUE(panel->LiveRecordingText().endsWith(QStringLiteral(" MiB"))) << panel->LiveRecordingText().toStdString();
    ASSERT_TRUE(until([&] { return panel->toolTip().startsWith(QStringLiteral("DVR status ")); }));
    // The DVR goes away: the stall shows, and the reconnection.
    sim->Stop();
    ASSERT_TRUE(until([&] { return panel->LiveText().contains(QStringLiteral("no picture ")); }))
        << panel->LiveText().toStdString();
    ASSERT_TRUE(until([&] { return panel->LiveText().contains(QStringLiteral("reconnected 1x")); }))
        << panel->LiveText().toStdString();
    ASSERT_TRUE(d->Execute(cmd::kPlayerMode));
    ASSERT_TRUE(until([&] { return panel->LiveText().isEmpty() && panel->LiveRecordingText().isEmpty(); }));
}

// The same indicators over the live picture, where they are seen also in full
// screen: a red dot with the recording's time and size in the top-right corner,
// the stall and the reconnections below it; never in a snapshot.
TEST_F(LiveViewTest, IndicatorsOverThePictureAlsoInFullScreen) {
    std::unique_ptr<MainDialog> d;
    ASSERT_NO_FATAL_FAILURE(LoggedInLive(d));
    LiveOverlay* overlay = d->LiveIndicatorsOverlay();
    ASSERT_NE(overlay, nullptr);
    auto until = [&](const std::function<bool()>& done) {
        return WaitFor([&] {
            QApplication::processEvents();
            return done();
        });
    };
    ASSERT_TRUE(until([&] { return d->Live().LivePictures() > 0; }));
    QApplication::processEvents();
    EXPECT_FALSE(overlay->isVisible()) << "nothing to show before a recording or a stall";

    ASSERT_TRUE(d->Execute(cmd::kStartLocalRecording));
    ASSERT_TRUE(until([&] { return overlay->Shown().recording.startsWith(QStringLiteral("00:00:")); }));
    EXPECT_TRUE(overlay->Shown().recording.endsWith(QStringLiteral(" MiB")));
    EXPECT_EQ(overlay->Shown().recording, d->Status()->LiveRecordingText());
    // The top-right corner of the video, and the dot red on the window as drawn.
    auto checkCorner = [&](const char* where) {
        SCOPED_TRACE(where);
        QApplication::processEvents();
        const QRect video = d->View()->geometry();
        EXPECT_TRUE(overlay->isVisible());
        EXPECT_TRUE(video.contains(overlay->geometry())) << where;
        EXPECT_GT(overlay->geometry().left(), video.center().x());
        EXPECT_LT(overlay->geometry().top(), video.center().y());
        const QPoint dot = overlay->RecordingDotCentre();
        const QColor c = d->grab().toImage().pixelColor(dot);
        EXPECT_GT(c.red(), 180) << c.name().toStdString();
        EXPECT_LT(c.green(), 60) << c.name().toStdString();
        EXPECT_LT(c.blue(), 60) << c.name().toStdString();
        return overlay->height();
    };
    const int windowed = checkCorner("window");
    const std::string capture = dir.File("snap");
    std::filesystem::create_directory(capture);
    ASSERT_TRUE(d->View()->SaveSnapshot(capture + "/live.bmp", nullptr));
    {
        // The dot is drawn over the view, not into its picture.
        const QImage shot(QString::fromStdString(capture + "/live.bmp"));
        ASSERT_FALSE(shot.isNull());
        const QPoint inView = overlay->RecordingDotCentre() - d->View()->pos();
        ASSERT_TRUE(shot.rect().contains(inView));
        const QColor c = shot.pixelColor(inView);
        EXPECT_FALSE(c.red() > 180 && c.green() < 60 && c.blue() < 60) << c.name().toStdString();
    }

    ASSERT_TRUE(d->Execute(cmd::kFullScreen));
    EXPECT_GT(checkCorner("full screen"), windowed) << "the letters grow with the video";

    // The DVR goes away: the stall and the reconnection under the recording.
    sim->Stop();
    ASSERT_TRUE(until([&] { return overlay->Shown().stall.startsWith(QStringLiteral("no picture ")); }));
    ASSERT_TRUE(until([&] { return overlay->Shown().reconnects == QStringLiteral("reconnected 1x"); }))
        << overlay->Shown().reconnects.toStdString();
    EXPECT_GT(overlay->height(), windowed * 2);
    checkCorner("stalled");

    ASSERT_TRUE(d->Execute(cmd::kFullScreen));
    ASSERT_TRUE(d->Execute(cmd::kPlayerMode));
    ASSERT_TRUE(until([&] { return !overlay->isVisible() && overlay->Shown().Empty(); }));
}

// A DVR cannot fill the disk: below the free space of the setting (1 GiB unless
// set) a recording is refused, or stopped, with its own message. After a
// recording, Open starts in its folder.
TEST_F(LiveViewTest, LocalRecordingKeepsFreeSpaceAndOpenStartsInItsFolder) {
    ASSERT_NO_FATAL_FAILURE(StartSimulator());
    WriteProfile("[Viewer Options]\nRecording Minimum Free MiB=2147483647\n");
    auto d = Make();
    ASSERT_TRUE(d->Execute(cmd::kNetViewerMode));
    ASSERT_TRUE(ConnectAndLogIn(*d));
    EXPECT_EQ(d->OpenFileFolder(), QString());
    ASSERT_TRUE(d->Execute(cmd::kStartLocalRecording));
    EXPECT_FALSE(d->Live().IsRecording());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].startsWith(Tr(strings::kRecordingLowSpace).section(QLatin1Char('\n'), 0, 0)))
        << messages[0].toStdString();
    EXPECT_TRUE(test::ListDir(dir.File("rec")).empty());
    d->close();
    d.reset();

    // Unset: the default, written back for the user to find.
    WriteProfile("");
    d = Make();
    ASSERT_TRUE(d->Execute(cmd::kNetViewerMode));
    ASSERT_TRUE(ConnectAndLogIn(*d));
    ASSERT_TRUE(d->Execute(cmd::kStartLocalRecording));
    EXPECT_TRUE(d->Live().IsRecording());
    EXPECT_EQ(d->OpenFileFolder(), QString::fromStdString(dir.File("rec") + "/"));
    d->close();
    IniFile profileFile(profile);
    ASSERT_TRUE(profileFile.Load());
    EXPECT_EQ(profileFile.GetInt("Viewer Options", "Recording Minimum Free MiB", -1), 1024);
}

// SIGTERM (or SIGINT) closes the viewer as Exit does: the recording completed, the
// DVR logged out of, a modal dialog open at the time given up.
TEST_F(LiveViewTest, TerminationSignalCompletesTheRecordingAndLogsOut) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        std::unique_ptr<MainDialog> d;
        ASSERT_NO_FATAL_FAILURE(LoggedInLive(d));
        ASSERT_TRUE(d->Execute(cmd::kStartLocalRecording));
        const std::string file = d->Recorder().FileName();
        ASSERT_TRUE(WaitFor([&] { return d->Recorder().PicturesWritten() > 5; }));
        CloseOnTerminationSignals(d.get());
        // The window's own: it goes with it.
        QPointer<QDialog> modal = new QDialog(d.get());
        modal->setModal(true);
        modal->show();
        ::raise(signal);
        ASSERT_TRUE(WaitFor([&] {
            QApplication::processEvents();
            return !d->isVisible();
        }));
        EXPECT_FALSE(modal && modal->isVisible());
        EXPECT_FALSE(d->Live().IsRecording());
        EXPECT_EQ(std::filesystem::file_size(file) % 4096, 0u);
        EXPECT_GT(std::filesystem::file_size(file), 0u);
        ASSERT_TRUE(WaitFor([&] { return sim->Summary().logouts == 1; }));
        d.reset();
        std::filesystem::remove_all(dir.File("rec"));
        sim->Stop();
    }
}

// Local recording into a pipe: with nothing reading it the window says so at
// once rather than waiting in the open for a reader; with a reader the
// recording goes through it, whole blocks.
TEST_F(LiveViewTest, LocalRecordingIntoAPipeNeverHoldsTheWindow) {
    std::unique_ptr<MainDialog> d;
    ASSERT_NO_FATAL_FAILURE(LoggedInLive(d));
    const std::vector<std::string> fifos = RecordingPipes(dir.File("rec"));
    ASSERT_FALSE(fifos.empty());
    {
        // Should the open wait for a reader after all, this one lets it go on after 10 s.
        test::FifoDrain bound(fifos, 10000);
        ASSERT_TRUE(d->Execute(cmd::kStartLocalRecording));
        EXPECT_FALSE(bound.Started());
    }
    EXPECT_FALSE(d->Live().IsRecording());
    ASSERT_EQ(messages.size(), 1u);
    const QString prefix = QString::fromUtf8(strings::kRecordingNotCreated).arg(QString());
    EXPECT_TRUE(messages[0].startsWith(prefix + QString::fromStdString(dir.File("rec/"))) &&
                messages[0].endsWith(QStringLiteral(".TVF: no program is reading from the pipe")))
        << messages[0].toStdString();
    EXPECT_TRUE(d->Action(cmd::kStartLocalRecording)->isEnabled());

    test::FifoDrain reader(fifos, 0);
    ASSERT_TRUE(WaitFor([&] { return reader.Started(); }));
    ASSERT_TRUE(d->Execute(cmd::kStartLocalRecording));
    EXPECT_TRUE(d->Live().IsRecording());
    ASSERT_TRUE(WaitFor([&] { return d->Recorder().PicturesWritten() > 5; }));
    ASSERT_TRUE(d->Execute(cmd::kStopLocalRecording));
    EXPECT_FALSE(d->Live().IsRecording());
    EXPECT_EQ(messages.size(), 1u);
    const uint64_t written = d->Recorder().BytesWritten();
    EXPECT_EQ(written % 4096, 0u);
    EXPECT_TRUE(WaitFor([&] { return reader.Bytes() == written; })) << reader.Bytes() << " of " << written;
}

// A reader that opens the pipe and stops reading: the recording fills the
// pipe and waits on it, and Stop does not wait for the reader; the recording
// is told as stopped short.
TEST_F(LiveViewTest, StopIsNotHeldByAPipeReaderThatStoppedReading) {
    std::unique_ptr<MainDialog> d;
    ASSERT_NO_FATAL_FAILURE(LoggedInLive(d));
    const std::vector<std::string> fifos = RecordingPipes(dir.File("rec"));
    ASSERT_FALSE(fifos.empty());
    // Reads only after 30 s, which bounds the test should Stop wait for it.
    test::FifoDrain reader(fifos, 0, 30000);
    ASSERT_TRUE(WaitFor([&] { return reader.Started(); }));
    ASSERT_TRUE(d->Execute(cmd::kStartLocalRecording));
    ASSERT_TRUE(d->Live().IsRecording());
    // Full: the pipe and the writer's buffer hold what was written, and it stops growing.
    uint64_t last = 0;
    ASSERT_TRUE(WaitFor([&] {
        const uint64_t now = d->Recorder().BytesWritten();
        const bool still = now == last && now > 65536;
        last = now;
        if (!still) QThread::msleep(300);
        return still;
    }, 20000)) << last;
    ASSERT_TRUE(d->Execute(cmd::kStopLocalRecording));
    EXPECT_FALSE(d->Live().IsRecording());
    EXPECT_EQ(reader.Bytes(), 0u);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].startsWith(QString::fromUtf8(strings::kRecordingStopped).arg(QString())) &&
                messages[0].endsWith(QStringLiteral("write failed: the program reading the pipe takes nothing more")))
        << messages[0].toStdString();
}

TEST_F(LiveViewTest, NetworkOptionsInSecondsAndWrittenBackAtClose) {
    StartSimulator();
    WriteProfile("Repeat=1\nAuto Reconnection=1\n");
    {
        auto d = Make();
        d->Live().SetTimeout(7500);
        ASSERT_TRUE(d->Execute(cmd::kNetworkOptions));
        EXPECT_EQ(optionsShown.timeoutSeconds, 7u);
        EXPECT_TRUE(optionsShown.repeat);
        EXPECT_TRUE(optionsShown.autoReconnection);
        EXPECT_EQ(optionsShown.recordingFolder, QString::fromStdString(dir.File("rec")));
        EXPECT_EQ(d->Live().GetTimeout(), 7000u);

        changeOptions = [](NetworkOptionsValues& v) {
            v.timeoutSeconds = 3;
            v.repeat = false;
            v.autoReconnection = false;
            v.lookupPort = 1900;
        };
        ASSERT_TRUE(d->Execute(cmd::kNetworkOptions));
        EXPECT_EQ(d->Live().GetTimeout(), 3000u);
        EXPECT_FALSE(d->Player().GetRepeat());
        EXPECT_FALSE(d->Live().GetAutoReconnection());
        d->Execute(cmd::kExit);
    }
    std::ifstream in(profile);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Timeout=3"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("Repeat=0"), std::string::npos);
    EXPECT_NE(text.str().find("Auto Reconnection=0"), std::string::npos);
    EXPECT_NE(text.str().find("Ddns Port=1900"), std::string::npos);
}

}  // namespace
}  // namespace quillo
