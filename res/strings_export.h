#pragma once
// Texts of the two export dialogs and their workers (UTF-8).
namespace quillo::strings {

inline constexpr const char* kAviExportCaption = "Экспорт в AVI";
inline constexpr const char* kAviExportDone = "Экспорт завершен";
inline constexpr const char* kTvfExportCaption = "Экспорт в формат TVF";
inline constexpr const char* kTvfTime = "Время";
inline constexpr const char* kTvfStarted = "Начало экспорта";
inline constexpr const char* kTvfFinished = "Конец экспорта";
inline constexpr const char* kTvfRemaining = "Осталось времени:  %02d:%02d:%02d";
inline constexpr const char* kTvfNoOutput = "Please Set the Output File\r\n";
inline constexpr const char* kTvfCloseWhileExporting = "You don't close the Dialog when you export tvf file!";
inline constexpr const char* kOpenError = "Open Error";
inline constexpr const char* kFileOpenError = "Ошибка открытия файла";
inline constexpr const char* kTvfReadError =
    "Ошибка чтения источника на байте %llu: экспорт остановлен, в файлы записано %llu байт.";
inline constexpr const char* kTvfWriteError = "Ошибка записи файла %s: экспорт остановлен.";
inline constexpr const char* kExportOverInput = "Файл экспорта совпадает с исходным файлом: %s";

}  // namespace quillo::strings
