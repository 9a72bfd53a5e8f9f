/*
 * Holds the user-visible texts of the program as compile-time constants and gives a lookup for
 * those that carry a numeric id. Two routes lead to a text: an id constant goes through AppString,
 * which searches the table, while the dialog texts are used directly as string pointers.
 * QT_TRANSLATE_NOOP only marks a literal for extraction under the context "quillo" and leaves it
 * untranslated, so code that displays a text must do the translation itself, with that same
 * context. The source text is the translation key, so rewording an entry detaches it from its
 * existing translations.
 */
#pragma once
#include "res/TextMark.h"
// Texts of the option dialogs, the folder browser and the about box (UTF-8).
// Entries with a string id are looked up by it; the others are the fixed
// texts of their dialogs.
#include "res/Version.h"

namespace quillo::strings {

// Pairs a lookup id with its text. It stays a plain aggregate so that the table can be built at
// compile time.
struct StringEntry {
    // Must be unique in the table, because the search stops at the first match.
    int id;
    // Points to a string literal, so it lives as long as the program and must not be freed.
    const char* text;
};

// Order does not matter to the lookup, and the ids are neither sorted nor contiguous, so an id
// should not be computed from a neighbour. Channels 1 to 4 are 32855 to 32858, but channel 5 is
// 32876; 32855 + 4 gives 32859, the menu text. Some texts occur under two ids, such as 110 and
// 32848, and share one translation because context and source text are equal.
inline constexpr StringEntry kAppStrings[] = {
    {32809, QT_TRANSLATE_NOOP("quillo", "Поиск папки")},
    {32810, QT_TRANSLATE_NOOP("quillo", "Выбрать папку")},
    {32863, QT_TRANSLATE_NOOP("quillo", "Подключение")},
    {32864, QT_TRANSLATE_NOOP("quillo", "Отключение")},
    {32866, QT_TRANSLATE_NOOP("quillo", "Отключено сервером")},
    {32867, QT_TRANSLATE_NOOP("quillo", "Слишком много подключений")},
    {32868, QT_TRANSLATE_NOOP("quillo", "Неверный пароль")},
    {32869, QT_TRANSLATE_NOOP("quillo", "Ошибка сети")},
    {32870, QT_TRANSLATE_NOOP("quillo", "Нет ответа от сервера")},
    {32872, QT_TRANSLATE_NOOP("quillo", "Разработчики Quillo Viewer")},
    // Button tooltips.
    {117, QT_TRANSLATE_NOOP("quillo", "Меньше")},
    {119, QT_TRANSLATE_NOOP("quillo", "Закрыть")},
    {102, QT_TRANSLATE_NOOP("quillo", "Проигрыватель")},
    {122, QT_TRANSLATE_NOOP("quillo", "Программа просмотра")},
    {104, QT_TRANSLATE_NOOP("quillo", "Открыть")},
    {105, QT_TRANSLATE_NOOP("quillo", "Воспроизведение")},
    {110, QT_TRANSLATE_NOOP("quillo", "Пауза")},
    {106, QT_TRANSLATE_NOOP("quillo", "Перемотка назад")},
    {107, QT_TRANSLATE_NOOP("quillo", "Перемотка вперед")},
    {120, QT_TRANSLATE_NOOP("quillo", "Обратное воспроизведение")},
    {108, QT_TRANSLATE_NOOP("quillo", "Следующий кадр")},
    {109, QT_TRANSLATE_NOOP("quillo", "Предыдущий кадр")},
    {115, QT_TRANSLATE_NOOP("quillo", "Захват")},
    {114, QT_TRANSLATE_NOOP("quillo", "Звук вкл/выкл")},
    {121, QT_TRANSLATE_NOOP("quillo", "1 окно")},
    {111, QT_TRANSLATE_NOOP("quillo", "4 окна")},
    {112, QT_TRANSLATE_NOOP("quillo", "9 окон")},
    {32848, QT_TRANSLATE_NOOP("quillo", "Пауза")},
    {32849, QT_TRANSLATE_NOOP("quillo", "&Перемотка")},
    {32850, QT_TRANSLATE_NOOP("quillo", "Воспроизведение")},
    {32851, QT_TRANSLATE_NOOP("quillo", "Следующий кадр")},
    {32852, QT_TRANSLATE_NOOP("quillo", "Стоп")},
    {32853, QT_TRANSLATE_NOOP("quillo", "Запись")},
    {32854, QT_TRANSLATE_NOOP("quillo", "Split 9")},
    {32855, QT_TRANSLATE_NOOP("quillo", "Канал 1")},
    {32856, QT_TRANSLATE_NOOP("quillo", "Канал 2")},
    {32857, QT_TRANSLATE_NOOP("quillo", "Канал 3")},
    {32858, QT_TRANSLATE_NOOP("quillo", "Канал 4")},
    {32876, QT_TRANSLATE_NOOP("quillo", "Канал 5")},
    {32877, QT_TRANSLATE_NOOP("quillo", "Канал 6")},
    {32878, QT_TRANSLATE_NOOP("quillo", "Канал 7")},
    {32879, QT_TRANSLATE_NOOP("quillo", "Канал 8")},
    {32880, QT_TRANSLATE_NOOP("quillo", "Канал 9")},
    {32881, QT_TRANSLATE_NOOP("quillo", "Последовательность")},
    {32882, QT_TRANSLATE_NOOP("quillo", "4 окна")},
    {32859, QT_TRANSLATE_NOOP("quillo", "Меню")},
    {32860, QT_TRANSLATE_NOOP("quillo", "Вверх")},
    {32861, QT_TRANSLATE_NOOP("quillo", "Вниз")},
    {32862, QT_TRANSLATE_NOOP("quillo", "Выбор")},
    {116, QT_TRANSLATE_NOOP("quillo", "Громкость")},
};

// The text of a string id, or "" for an id that is not here.
constexpr const char* AppString(int id) {
    // A linear scan suits the unsorted ids. For 32810 it passes the 32809 entry and stops at the
    // second one.
    for (const StringEntry& e : kAppStrings) {
        if (e.id == id) return e.text;
    }
    // Unknown ids such as 32865 end here. The result is never null, and since no entry has an
    // empty text, "" always means that the id was not found.
    return "";
}

// These constants repeat ids from the table by value. Nothing checks the match at compile time: if
// one side is renumbered alone, AppString returns "" or another entry's text.
inline constexpr int kFolderBrowserCaption = 32809;
inline constexpr int kFolderBrowserPrompt = 32810;
inline constexpr int kCompanyLine = 32872;
// Connect button tooltips and the live view's messages.
inline constexpr int kConnectTip = 32863;
inline constexpr int kDisconnectTip = 32864;
// The message ids have gaps around them: 32865 and 32871 have no entry, so the range cannot be
// walked as a continuous block.
inline constexpr int kServerDisconnected = 32866;
inline constexpr int kTooManyConnections = 32867;
inline constexpr int kWrongPassword = 32868;
inline constexpr int kNetworkError = 32869;
inline constexpr int kNoResponse = 32870;

// Not marked for translation, so the name stays the same in every language.
inline constexpr const char* kProgramName = "Quillo Viewer";
inline constexpr const char* kProgramVersion = kVersion;
// The playback library reports the same version as the program.
inline constexpr const char* kPlaybackLibraryVersion = kVersion;

// Options dialog.
inline constexpr const char* kOptionsTitle = QT_TRANSLATE_NOOP("quillo", "Опции");
inline constexpr const char* kOptionsGeneral = QT_TRANSLATE_NOOP("quillo", "Общее");
// The & marks the shortcut letter in Qt labels. The Latin letter is appended in brackets because
// the Russian words do not contain it. A, T and R are taken in this group, so a new shortcut needs
// another letter.
inline constexpr const char* kOptionsAlwaysOnTop = QT_TRANSLATE_NOOP("quillo", "Всегда вверху (&A)");
inline constexpr const char* kOptionsShowTime = QT_TRANSLATE_NOOP("quillo", "Показывать время воспроизведения (&T)");
inline constexpr const char* kOptionsRepeat = QT_TRANSLATE_NOOP("quillo", "Повтор воспроизведения (&R)");
inline constexpr const char* kOptionsUseDirectDraw = QT_TRANSLATE_NOOP("quillo", "Использовать DirectDraw");
inline constexpr const char* kOptionsTimeFormat = QT_TRANSLATE_NOOP("quillo", "Формат дата/время");
inline constexpr const char* kOptionsCapturePath = QT_TRANSLATE_NOOP("quillo", "Путь к снимкам");
inline constexpr const char* kOptionsBrowse = QT_TRANSLATE_NOOP("quillo", "Выбор…");
// Differs from kNetOk as a source string, so the two are translated separately.
inline constexpr const char* kOk = QT_TRANSLATE_NOOP("quillo", "Ок");
inline constexpr const char* kCancel = QT_TRANSLATE_NOOP("quillo", "Отмена");

// About box.
inline constexpr const char* kAboutTitle = QT_TRANSLATE_NOOP("quillo", "О программе");
inline constexpr const char* kAboutVersion = QT_TRANSLATE_NOOP("quillo", "Версия:");
inline constexpr const char* kAboutLibraryVersion = QT_TRANSLATE_NOOP("quillo", "Серт:");
inline constexpr const char* kAboutRights = QT_TRANSLATE_NOOP("quillo", "© 2026 Разработчики Quillo Viewer. Все права защищены.");
// Left unmarked, like the program name, so translators are not offered it.
inline constexpr const char* kAboutWebAddress = "https://quillo-viewer.example.org/";

// Login dialog (English, as the network mode's texts are).
inline constexpr const char* kLoginTitle = QT_TRANSLATE_NOOP("quillo", "Login");
inline constexpr const char* kLoginAddressTemplate = QT_TRANSLATE_NOOP("quillo", "IP address:");
// Without the colon this is a different key from kLoginAddressTemplate, and each needs its own
// translation.
inline constexpr const char* kLoginAddress = QT_TRANSLATE_NOOP("quillo", "IP address");
inline constexpr const char* kLoginDvrId = QT_TRANSLATE_NOOP("quillo", "DVR ID:");
inline constexpr const char* kLoginPort = QT_TRANSLATE_NOOP("quillo", "Port:");
inline constexpr const char* kLoginUseLookup = QT_TRANSLATE_NOOP("quillo", "Use dynamic ip service");
inline constexpr const char* kLoginPassword = QT_TRANSLATE_NOOP("quillo", "Password:");
// Has the same context and source text as kLoginTitle, so one translation serves both; a language
// that needs different words for title and button requires distinct keys.
inline constexpr const char* kLoginButton = QT_TRANSLATE_NOOP("quillo", "Login");

// Network options dialog.
inline constexpr const char* kNetOptionsTitle = QT_TRANSLATE_NOOP("quillo", "Network Options");
inline constexpr const char* kNetOptionsAlwaysOnTop = QT_TRANSLATE_NOOP("quillo", "Always on top (&A)");
inline constexpr const char* kNetOptionsAutoReconnection = QT_TRANSLATE_NOOP("quillo", "Auto Reconnection (&C)");
inline constexpr const char* kNetOptionsRepeat = QT_TRANSLATE_NOOP("quillo", "Repeat playback (&R)");
inline constexpr const char* kNetOptionsUseDirectDraw = QT_TRANSLATE_NOOP("quillo", "Use DirectDraw");
inline constexpr const char* kNetOptionsTimeout = QT_TRANSLATE_NOOP("quillo", "Connection Timeout:");
// Only the displayed unit; changing it does not change how the timeout value is interpreted.
inline constexpr const char* kNetOptionsSeconds = QT_TRANSLATE_NOOP("quillo", "sec");
inline constexpr const char* kNetOptionsDdnsGroup = QT_TRANSLATE_NOOP("quillo", "DDNS configuration");
inline constexpr const char* kNetOptionsIp = QT_TRANSLATE_NOOP("quillo", "IP:");
// Shares its translation with kLoginPort, as both are "Port:" in the same context.
inline constexpr const char* kNetOptionsPort = QT_TRANSLATE_NOOP("quillo", "Port:");
inline constexpr const char* kNetOptionsPathGroup = QT_TRANSLATE_NOOP("quillo", "Path for recal recording");
inline constexpr const char* kNetOptionsBrowse = QT_TRANSLATE_NOOP("quillo", "Browse...");
inline constexpr const char* kNetOk = QT_TRANSLATE_NOOP("quillo", "OK");
inline constexpr const char* kNetCancel = QT_TRANSLATE_NOOP("quillo", "Cancel");
// A number field that cannot be read; %1 and %2 are the bounds.
inline constexpr const char* kEnterIntegerBetween = QT_TRANSLATE_NOOP("quillo", "Please enter an integer between %1 and %2.");

// Local recording.
inline constexpr const char* kRecordingNotCreated = QT_TRANSLATE_NOOP("quillo", "Не удалось создать файл записи:\n%1");
// Translate first and fill in %1 afterwards, since the key contains the placeholder itself. This
// text tells the user that the file is incomplete, so it does not fit a stop that kept everything
// recorded.
inline constexpr const char* kRecordingStopped = QT_TRANSLATE_NOOP("quillo", "Запись остановлена, файл сохранён не полностью:\n%1");
// Promises that what was recorded has been kept, so it should be shown only when the file was
// finished properly after the stop.
inline constexpr const char* kRecordingLowSpace = QT_TRANSLATE_NOOP("quillo", "Запись остановлена: на диске почти не осталось места. Записанное сохранено:\n%1");

}  // namespace quillo::strings
