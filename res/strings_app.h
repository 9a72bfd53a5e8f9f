#pragma once
// Texts of the option dialogs, the folder browser and the about box (UTF-8).
// Entries with a string id are looked up by it; the others are the fixed
// texts of their dialogs.
#include "res/Version.h"

namespace quillo::strings {

struct StringEntry {
    int id;
    const char* text;
};

inline constexpr StringEntry kAppStrings[] = {
    {32809, "Поиск папки"},
    {32810, "Выбрать папку"},
    {32863, "Подключение"},
    {32864, "Отключение"},
    {32866, "Отключено сервером"},
    {32867, "Слишком много подключений"},
    {32868, "Неверный пароль"},
    {32869, "Ошибка сети"},
    {32870, "Нет ответа от сервера"},
    {32872, "Разработчики Quillo Viewer"},
};

// The text of a string id, or "" for an id that is not here.
constexpr const char* AppString(int id) {
    for (const StringEntry& e : kAppStrings) {
        if (e.id == id) return e.text;
    }
    return "";
}

inline constexpr int kFolderBrowserCaption = 32809;
inline constexpr int kFolderBrowserPrompt = 32810;
inline constexpr int kCompanyLine = 32872;
// Connect button tooltips and the live view's messages.
inline constexpr int kConnectTip = 32863;
inline constexpr int kDisconnectTip = 32864;
inline constexpr int kServerDisconnected = 32866;
inline constexpr int kTooManyConnections = 32867;
inline constexpr int kWrongPassword = 32868;
inline constexpr int kNetworkError = 32869;
inline constexpr int kNoResponse = 32870;

inline constexpr const char* kProgramName = "Quillo Viewer";
inline constexpr const char* kProgramVersion = kVersion;
// The playback library reports the same version as the program.
inline constexpr const char* kPlaybackLibraryVersion = kVersion;

// Options dialog.
inline constexpr const char* kOptionsTitle = "Опции";
inline constexpr const char* kOptionsGeneral = "Общее";
inline constexpr const char* kOptionsAlwaysOnTop = "Всегда вверху (&A)";
inline constexpr const char* kOptionsShowTime = "Показывать время воспроизведения (&T)";
inline constexpr const char* kOptionsRepeat = "Повтор воспроизведения (&R)";
inline constexpr const char* kOptionsUseDirectDraw = "Использовать DirectDraw";
inline constexpr const char* kOptionsTimeFormat = "Формат дата/время";
inline constexpr const char* kOptionsCapturePath = "Путь к снимкам";
inline constexpr const char* kOptionsBrowse = "Выбор…";
inline constexpr const char* kOk = "Ок";
inline constexpr const char* kCancel = "Отмена";

// About box.
inline constexpr const char* kAboutTitle = "О программе";
inline constexpr const char* kAboutVersion = "Версия:";
inline constexpr const char* kAboutLibraryVersion = "Серт:";
inline constexpr const char* kAboutRights = "© 2026 Разработчики Quillo Viewer. Все права защищены.";
inline constexpr const char* kAboutWebAddress = "https://quillo-viewer.example.org/";

// Login dialog (English, as the network mode's texts are).
inline constexpr const char* kLoginTitle = "Login";
inline constexpr const char* kLoginAddressTemplate = "IP address:";
inline constexpr const char* kLoginAddress = "IP address";
inline constexpr const char* kLoginDvrId = "DVR ID:";
inline constexpr const char* kLoginPort = "Port:";
inline constexpr const char* kLoginUseLookup = "Use dynamic ip service";
inline constexpr const char* kLoginPassword = "Password:";
inline constexpr const char* kLoginButton = "Login";

// Network options dialog.
inline constexpr const char* kNetOptionsTitle = "Network Options";
inline constexpr const char* kNetOptionsAlwaysOnTop = "Always on top (&A)";
inline constexpr const char* kNetOptionsAutoReconnection = "Auto Reconnection (&C)";
inline constexpr const char* kNetOptionsRepeat = "Repeat playback (&R)";
inline constexpr const char* kNetOptionsUseDirectDraw = "Use DirectDraw";
inline constexpr const char* kNetOptionsTimeout = "Connection Timeout:";
inline constexpr const char* kNetOptionsSeconds = "sec";
inline constexpr const char* kNetOptionsDdnsGroup = "DDNS configuration";
inline constexpr const char* kNetOptionsIp = "IP:";
inline constexpr const char* kNetOptionsPort = "Port:";
inline constexpr const char* kNetOptionsPathGroup = "Path for recal recording";
inline constexpr const char* kNetOptionsBrowse = "Browse...";
inline constexpr const char* kNetOk = "OK";
inline constexpr const char* kNetCancel = "Cancel";
// A number field that cannot be read; %1 and %2 are the bounds.
inline constexpr const char* kEnterIntegerBetween = "Please enter an integer between %1 and %2.";

// Local recording.
inline constexpr const char* kRecordingNotCreated = "Не удалось создать файл записи:\n%1";
inline constexpr const char* kRecordingStopped = "Запись остановлена, файл сохранён не полностью:\n%1";

}  // namespace quillo::strings
