/*
 * Supplies the captions, labels, file filters and messages of the AVI and TVF exports, each as a
 * literal that doubles as its own translation key in the context "quillo". Every placeholder here
 * is in printf style, so a translation has to keep the number, the types and the order of the
 * conversions, or the formatting reads the wrong arguments. Some source texts are Russian and some
 * English, so either interface language depends on translations for a part of them.
 */
#pragma once
#include "res/TextMark.h"
// Texts of the two export dialogs and their workers (UTF-8).
namespace quillo::strings {

inline constexpr const char* kAviExportCaption = QT_TRANSLATE_NOOP("quillo", "Экспорт в AVI");
inline constexpr const char* kAviExportDone = QT_TRANSLATE_NOOP("quillo", "Экспорт завершен");
inline constexpr const char* kTvfExportCaption = QT_TRANSLATE_NOOP("quillo", "Экспорт в формат TVF");
inline constexpr const char* kTvfTime = QT_TRANSLATE_NOOP("quillo", "Время");
inline constexpr const char* kTvfStarted = QT_TRANSLATE_NOOP("quillo", "Начало экспорта");
inline constexpr const char* kTvfFinished = QT_TRANSLATE_NOOP("quillo", "Конец экспорта");
// Takes three ints: 1, 2 and 5 give 01:02:05. Two digits are the minimum width, so 100 in the
// first place prints in full.
inline constexpr const char* kTvfRemaining = QT_TRANSLATE_NOOP("quillo", "Осталось времени:  %02d:%02d:%02d");
// The closing line break belongs to the key, so a lookup of the bare sentence finds nothing.
inline constexpr const char* kTvfNoOutput = QT_TRANSLATE_NOOP("quillo", "Please Set the Output File\r\n");
inline constexpr const char* kTvfCloseWhileExporting = QT_TRANSLATE_NOOP("quillo", "You don't close the Dialog when you export tvf file!");
// Same literal and context as kDiskOpenError, so both share one translation.
inline constexpr const char* kOpenError = QT_TRANSLATE_NOOP("quillo", "Open Error");
inline constexpr const char* kFileOpenError = QT_TRANSLATE_NOOP("quillo", "Ошибка открытия файла");
// The failing position comes first, the amount written second. Both must be passed as unsigned
// long long; on 64-bit Linux uint64_t is unsigned long, so a cast is needed there.
inline constexpr const char* kTvfReadError = QT_TRANSLATE_NOOP("quillo", "Ошибка чтения источника на байте %llu: экспорт остановлен, в файлы записано %llu байт.");
// %s needs a char pointer; a std::string or QString has to be converted first.
inline constexpr const char* kTvfWriteError = QT_TRANSLATE_NOOP("quillo", "Ошибка записи файла %s: экспорт остановлен.");
// An export given up on the way (the reason is the program's own, as the command line gives it).
inline constexpr const char* kExportStopped = QT_TRANSLATE_NOOP("quillo", "Экспорт остановлен: %s");
// The AVI export's end: a read error that stopped it, or what it passed over on a disk.
inline constexpr const char* kAviReadError = QT_TRANSLATE_NOOP("quillo", "Ошибка чтения источника на байте %llu: экспорт остановлен, в файлах то, что было до него.");
// The byte count is a 64-bit %llu and the number of ranges a plain int; swapping the arguments is
// undefined behaviour, not just a wrong text.
inline constexpr const char* kExportUnreadable = QT_TRANSLATE_NOOP("quillo", "Не удалось прочитать %llu байт источника (участков: %d): они прочитаны как нули, кадры в них потеряны. Участки перечислены в манифесте.");
inline constexpr const char* kExportOverInput = QT_TRANSLATE_NOOP("quillo", "Файл экспорта совпадает с исходным файлом: %s");

// AVI export dialog (352).
inline constexpr const char* kAviChannels = QT_TRANSLATE_NOOP("quillo", "Каналы");
inline constexpr const char* kAviAudio = QT_TRANSLATE_NOOP("quillo", "Аудио");
inline constexpr const char* kAviStamp = QT_TRANSLATE_NOOP("quillo", "Время на кадре");
inline constexpr const char* kAviStampCamera = QT_TRANSLATE_NOOP("quillo", "Номер камеры");
// Asked before an export replaces files an earlier one left (the names follow).
inline constexpr const char* kExportReplace = QT_TRANSLATE_NOOP("quillo", "Файлы уже существуют. Заменить их?");
inline constexpr const char* kAviInputFile = QT_TRANSLATE_NOOP("quillo", "Входной файл");
inline constexpr const char* kAviOutputFile = QT_TRANSLATE_NOOP("quillo", "Выходной файл");
inline constexpr const char* kAviCompressor = QT_TRANSLATE_NOOP("quillo", "Компрессор");
// Ends in the single ellipsis character, while kTvfBrowse has three dots: the two look alike but
// are separate keys.
inline constexpr const char* kBrowseEllipsis = QT_TRANSLATE_NOOP("quillo", "Поиск…");
inline constexpr const char* kChooseEllipsis = QT_TRANSLATE_NOOP("quillo", "Выбор…");
inline constexpr const char* kAviInputFilter = QT_TRANSLATE_NOOP("quillo", "All Files (*.*);;TVF File Format (*.TVF *.tvf)");
// One filter for each container. Qt's file dialog starts on the first one unless told otherwise,
// so their order matters.
inline constexpr const char* kAviOutputFilter = QT_TRANSLATE_NOOP("quillo", "AVI File Format (*.AVI *.avi);;MP4 File Format (*.mp4);;Matroska File Format (*.mkv)");
inline constexpr const char* kOkText = QT_TRANSLATE_NOOP("quillo", "OK");
inline constexpr const char* kCancelText = QT_TRANSLATE_NOOP("quillo", "Cancel");

// The compressor choice.
inline constexpr const char* kCompressorCaption = QT_TRANSLATE_NOOP("quillo", "Сжатие видео");
inline constexpr const char* kCompressorLabel = QT_TRANSLATE_NOOP("quillo", "Компрессор:");
inline constexpr const char* kQualityLabel = QT_TRANSLATE_NOOP("quillo", "Качество:");
inline constexpr const char* kQualityDefault = QT_TRANSLATE_NOOP("quillo", "по умолчанию");
inline constexpr const char* kUncompressed = QT_TRANSLATE_NOOP("quillo", "Без сжатия (RGB 24)");

// TVF export dialog (378).
inline constexpr const char* kTvfOutputLabel = QT_TRANSLATE_NOOP("quillo", "&Выходной файл");
inline constexpr const char* kTvfBrowse = QT_TRANSLATE_NOOP("quillo", "Поиск...");
inline constexpr const char* kTvfCancel = QT_TRANSLATE_NOOP("quillo", "Отмена");
inline constexpr const char* kTvfFilter = QT_TRANSLATE_NOOP("quillo", "TVF File Format (*.tvf *.TVF)");

}  // namespace quillo::strings
