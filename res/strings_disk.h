/*
 * Gives the disk, event, time search and interval dialogs their texts as constants that any number
 * of sources can include, since inline keeps one object per name. QT_TRANSLATE_NOOP only marks a
 * literal for the translation tools and yields it unchanged, so whoever shows a text has to look
 * it up under the context "quillo". The literal is itself the lookup key: an edit, even of one
 * space, loses the translation until the translation files follow. Placeholders come in two
 * styles, %d for printf-like formatting and %1 for QString::arg, and one cannot stand in for the
 * other.
 */
#pragma once
#include "res/TextMark.h"
// Texts of the DVR disk dialogs (UTF-8). The event labels live with the event
// log reader in stream/, which the command-line tool shares.
namespace quillo::strings {

inline constexpr const char* kDiskSelectTitle = QT_TRANSLATE_NOOP("quillo", "Выбор диска");
inline constexpr const char* kDiskImageButton = QT_TRANSLATE_NOOP("quillo", "Образ диска…");
// Qt splits the filters at ";;" and the patterns at the spaces. The last filter lets through
// images with another extension or none.
inline constexpr const char* kDiskImageFilter = QT_TRANSLATE_NOOP("quillo", "Образы дисков (*.img *.dd *.raw *.bin *.IMG *.DD);;All Files (*)");
inline constexpr const char* kDiskNoAccess = QT_TRANSLATE_NOOP("quillo", "нет доступа: запустите от имени участника группы disk");
inline constexpr const char* kDiskCheckTitle = QT_TRANSLATE_NOOP("quillo", "Проверка диска");
inline constexpr const char* kDiskCheckText = QT_TRANSLATE_NOOP("quillo", "Проверка диска.........");
inline constexpr const char* kDiskOpenError = QT_TRANSLATE_NOOP("quillo", "Open Error");
// Both languages stand in one literal, so together they form a single lookup key.
inline constexpr const char* kDiskIndexNotUsed = QT_TRANSLATE_NOOP("quillo", "Таблица индексов не использована: порядок записи восстановлен по блокам самого диска.\n"
    "The index table was not used: the recording order was rebuilt from the disk's own blocks.");
inline constexpr const char* kDiskEmptyIndex = QT_TRANSLATE_NOOP("quillo", "Таблица индексов диска не содержит записей: диск воспроизводится в порядке секторов.\n"
    "The index table holds no record: the disk plays in the order of its sectors.");
inline constexpr const char* kEventListTitle = QT_TRANSLATE_NOOP("quillo", "Список событий");
// printf style with zero padding: event 7 reads НОМЕР:$007$ and three spaces.
inline constexpr const char* kEventNumber = QT_TRANSLATE_NOOP("quillo", "НОМЕР:$%03d$   ");
inline constexpr const char* kEventTime = QT_TRANSLATE_NOOP("quillo", "\nВРЕМЯ: %02d-%02d-%02d %02d:%02d:%02d");
inline constexpr const char* kTimeSearchTitle = QT_TRANSLATE_NOOP("quillo", "Поиск по времени");
inline constexpr const char* kTimeSearchGroup = QT_TRANSLATE_NOOP("quillo", "Пожалуйста, введите время");
inline constexpr const char* kTimeSearchBegin = QT_TRANSLATE_NOOP("quillo", "Начало:");
inline constexpr const char* kTimeSearchEnd = QT_TRANSLATE_NOOP("quillo", "Конец: ");
inline constexpr const char* kTimeSearchSpans = QT_TRANSLATE_NOOP("quillo", "Записано:");
// QString::arg style, unlike the formats above: 90 gives "перерыв 90 с".
inline constexpr const char* kTimeSearchGap = QT_TRANSLATE_NOOP("quillo", "перерыв %1 с");
// The limits 0 and 3600 are spelled out in the text, so a change of the accepted range has to be
// made here too.
inline constexpr const char* kTimeSearchRange = QT_TRANSLATE_NOOP("quillo", "Ошибка 0--3600сек");
inline constexpr const char* kIntervalTitle = QT_TRANSLATE_NOOP("quillo", "Установка интервала");
inline constexpr const char* kIntervalMinimum = QT_TRANSLATE_NOOP("quillo", "минимум(%d)");
inline constexpr const char* kIntervalMaximum = QT_TRANSLATE_NOOP("quillo", "максимум(%d)");
inline constexpr const char* kIntervalStartNotBeforeEnd = QT_TRANSLATE_NOOP("quillo", "Начальная позиция должна быть меньше конечной!");
inline constexpr const char* kIntervalStartOutside = QT_TRANSLATE_NOOP("quillo", "Начальная позиция меньше минимума и меньше максимума");
inline constexpr const char* kIntervalEndOutside = QT_TRANSLATE_NOOP("quillo", "Конечная позиция больше минимума и меньше максимума");

}  // namespace quillo::strings
