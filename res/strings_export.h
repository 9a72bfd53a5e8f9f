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
// An export given up on the way (the reason is the program's own, as the command line gives it).
inline constexpr const char* kExportStopped = "Экспорт остановлен: %s";
inline constexpr const char* kExportOverInput = "Файл экспорта совпадает с исходным файлом: %s";

// AVI export dialog (352).
inline constexpr const char* kAviChannels = "Каналы";
inline constexpr const char* kAviAudio = "Аудио";
inline constexpr const char* kAviInputFile = "Входной файл";
inline constexpr const char* kAviOutputFile = "Выходной файл";
inline constexpr const char* kAviCompressor = "Компрессор";
inline constexpr const char* kBrowseEllipsis = "Поиск…";
inline constexpr const char* kChooseEllipsis = "Выбор…";
inline constexpr const char* kAviInputFilter = "All Files (*.*);;TVF File Format (*.TVF *.tvf)";
inline constexpr const char* kAviOutputFilter =
    "AVI File Format (*.AVI *.avi);;MP4 File Format (*.mp4);;Matroska File Format (*.mkv)";
inline constexpr const char* kOkText = "OK";
inline constexpr const char* kCancelText = "Cancel";

// The compressor choice.
inline constexpr const char* kCompressorCaption = "Сжатие видео";
inline constexpr const char* kCompressorLabel = "Компрессор:";
inline constexpr const char* kQualityLabel = "Качество:";
inline constexpr const char* kQualityDefault = "по умолчанию";
inline constexpr const char* kUncompressed = "Без сжатия (RGB 24)";

// TVF export dialog (378).
inline constexpr const char* kTvfOutputLabel = "&Выходной файл";
inline constexpr const char* kTvfBrowse = "Поиск...";
inline constexpr const char* kTvfCancel = "Отмена";
inline constexpr const char* kTvfFilter = "TVF File Format (*.tvf *.TVF)";

}  // namespace quillo::strings
