#pragma once
// Texts of the option dialogs, the folder browser and the about box (UTF-8).
// Entries with a string id are looked up by it; the others are the fixed
// texts of their dialogs.
namespace quillo::strings {

struct StringEntry {
    int id;
    const char* text;
};

inline constexpr StringEntry kAppStrings[] = {
    {32809, "Поиск папки"},
    {32810, "Выбрать папку"},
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

inline constexpr const char* kProgramName = "Quillo Viewer";
inline constexpr const char* kProgramVersion = "2.7.1";
// The playback library reports the same version as the program.
inline constexpr const char* kPlaybackLibraryVersion = "2.7.1";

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

}  // namespace quillo::strings
