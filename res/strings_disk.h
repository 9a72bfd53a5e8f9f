#pragma once
// Texts of the DVR disk dialogs (UTF-8). The event labels live with the event
// log reader in stream/, which the command-line tool shares.
namespace quillo::strings {

inline constexpr const char* kDiskSelectTitle = "Выбор диска";
inline constexpr const char* kDiskImageButton = "Образ диска…";
inline constexpr const char* kDiskImageFilter = "Образы дисков (*.img *.dd *.raw *.bin *.IMG *.DD);;All Files (*)";
inline constexpr const char* kDiskNoAccess = "нет доступа: запустите от имени участника группы disk";
inline constexpr const char* kDiskCheckTitle = "Проверка диска";
inline constexpr const char* kDiskCheckText = "Проверка диска.........";
inline constexpr const char* kDiskOpenError = "Open Error";
inline constexpr const char* kDiskEmptyIndex =
    "Таблица индексов диска не содержит записей: диск воспроизводится в порядке секторов.\n"
    "The index table holds no record: the disk plays in the order of its sectors.";
inline constexpr const char* kEventListTitle = "Список событий";
inline constexpr const char* kEventNumber = "НОМЕР:$%03d$   ";
inline constexpr const char* kEventTime = "\nВРЕМЯ: %02d-%02d-%02d %02d:%02d:%02d";
inline constexpr const char* kTimeSearchTitle = "Поиск по времени";
inline constexpr const char* kTimeSearchGroup = "Пожалуйста, введите время";
inline constexpr const char* kTimeSearchBegin = "Начало:";
inline constexpr const char* kTimeSearchEnd = "Конец: ";
inline constexpr const char* kTimeSearchRange = "Ошибка 0--3600сек";
inline constexpr const char* kIntervalTitle = "Установка интервала";
inline constexpr const char* kIntervalMinimum = "минимум(%d)";
inline constexpr const char* kIntervalMaximum = "максимум(%d)";
inline constexpr const char* kIntervalStartNotBeforeEnd = "Начальная позиция должна быть меньше конечной!";
inline constexpr const char* kIntervalStartOutside = "Начальная позиция меньше минимума и меньше максимума";
inline constexpr const char* kIntervalEndOutside = "Конечная позиция больше минимума и меньше максимума";

}  // namespace quillo::strings
