/*
 * Holds the wording of the main window's menus, popups, on-screen display and message boxes, with
 * no logic of its own: a command's behaviour is decided wherever its text is used. An ampersand
 * marks the letter that follows as the keyboard mnemonic, and "&&" would be needed to show a real
 * one. Literal and context "quillo" together make the translation key, so equal texts share one
 * translation, and texts that differ by an ampersand, a colon or a dot are translated apart. The
 * numbered placeholders are filled in the manner of QString::arg, which lets a translation reorder
 * them.
 */
#pragma once
#include "res/TextMark.h"
// Texts of the main window (UTF-8): the context menu's items and popups, the button tooltips
// (by string id, in strings_app.h), the player's keys, the snapshot, the open-file dialog and the
// boxes the main window shows. The Russian ones are the program's own; the network mode's are
// English in both languages' sources and translated for Russian in res/i18n.
namespace quillo::strings {

// Player-mode commands, as the context menu shows them.
inline constexpr const char* kMenuOpenFile = QT_TRANSLATE_NOOP("quillo", "&Открыть файл...");
// The mnemonic may sit inside the text: here it is Д, the first letter of the second word. A
// translation has to place its own ampersand, as the Russian letter means nothing in another
// language.
inline constexpr const char* kMenuOpenDisk = QT_TRANSLATE_NOOP("quillo", "Открыть &диск...");
inline constexpr const char* kMenuAviFile = QT_TRANSLATE_NOOP("quillo", "Файл AVI");
// Differs from kMenuCloseWindow only by the ampersand. That alone keeps the two commands apart as
// keys, so dropping it would force one translation on both.
inline constexpr const char* kMenuClose = QT_TRANSLATE_NOOP("quillo", "&Закрыть");
inline constexpr const char* kMenuShowTime = QT_TRANSLATE_NOOP("quillo", "Показ времени");
inline constexpr const char* kMenuAlwaysOnTop = QT_TRANSLATE_NOOP("quillo", "Всегда &сверху");
inline constexpr const char* kMenuPlay = QT_TRANSLATE_NOOP("quillo", "&Воспроизвести");
inline constexpr const char* kMenuPlayReverse = QT_TRANSLATE_NOOP("quillo", "Обратное воспроизведение");
inline constexpr const char* kMenuPause = QT_TRANSLATE_NOOP("quillo", "&Пауза");
inline constexpr const char* kMenuFastForward = QT_TRANSLATE_NOOP("quillo", "Перемотка вперед");
inline constexpr const char* kMenuFastRewind = QT_TRANSLATE_NOOP("quillo", "Перемотка назад");
inline constexpr const char* kMenuNextFrame = QT_TRANSLATE_NOOP("quillo", "&Следующий кадр");
inline constexpr const char* kMenuPrevFrame = QT_TRANSLATE_NOOP("quillo", "&Предыдущий кадр");
inline constexpr const char* kMenuSpeedNormal = QT_TRANSLATE_NOOP("quillo", "Нормально");
inline constexpr const char* kMenuSpeedUp = QT_TRANSLATE_NOOP("quillo", "Ускорить");
inline constexpr const char* kMenuSpeedDown = QT_TRANSLATE_NOOP("quillo", "Замедлить");
// Without the colon of kTimeSearchBegin, so the menu item and the dialog label are translated
// separately.
inline constexpr const char* kMenuMarkIn = QT_TRANSLATE_NOOP("quillo", "Начало");
inline constexpr const char* kMenuMarkOut = QT_TRANSLATE_NOOP("quillo", "Конец");
inline constexpr const char* kMenuExport = QT_TRANSLATE_NOOP("quillo", "&Экспорт");
inline constexpr const char* kMenuVolumeUp = QT_TRANSLATE_NOOP("quillo", "Громче");
inline constexpr const char* kMenuVolumeDown = QT_TRANSLATE_NOOP("quillo", "Тише");
inline constexpr const char* kMenuMute = QT_TRANSLATE_NOOP("quillo", "&Громкость вкл/выкл");
inline constexpr const char* kMenuFullScreen = QT_TRANSLATE_NOOP("quillo", "Полный экран");
inline constexpr const char* kMenuMaximise = QT_TRANSLATE_NOOP("quillo", "&Больше");
// Each split has its own literal because the Russian noun changes with the number: 1 окно, 4 окна,
// 9 окон. A single text with a placeholder would need plural handling.
inline constexpr const char* kMenuSplit1 = QT_TRANSLATE_NOOP("quillo", "1 окно");
inline constexpr const char* kMenuSplit4 = QT_TRANSLATE_NOOP("quillo", "4 окна");
inline constexpr const char* kMenuSplit9 = QT_TRANSLATE_NOOP("quillo", "9 окон");
inline constexpr const char* kMenuSplit16 = QT_TRANSLATE_NOOP("quillo", "16 окон");
// Same text as kEventListTitle, so the item and the dialog it names share one translation. The
// next two items match kTimeSearchTitle and kIntervalTitle in the same way; rewording one side
// alone splits the pair.
inline constexpr const char* kMenuEventList = QT_TRANSLATE_NOOP("quillo", "Список событий");
inline constexpr const char* kMenuTimeSearch = QT_TRANSLATE_NOOP("quillo", "Поиск по времени");
inline constexpr const char* kMenuInterval = QT_TRANSLATE_NOOP("quillo", "Установка интервала");
// The two dots are part of the key; writing three here would orphan the existing translation.
inline constexpr const char* kMenuOptions = QT_TRANSLATE_NOOP("quillo", "Опции..");
inline constexpr const char* kMenuAbout = QT_TRANSLATE_NOOP("quillo", "О программе Quillo Viewer");
inline constexpr const char* kMenuExit = QT_TRANSLATE_NOOP("quillo", "Выход");
// A key of its own beside kPopupCapture, whose text goes on with one more word; lookups match the
// whole literal, not its beginning.
inline constexpr const char* kMenuSnapshot = QT_TRANSLATE_NOOP("quillo", "Захват");
inline constexpr const char* kMenuMinimise = QT_TRANSLATE_NOOP("quillo", "Меньше");
inline constexpr const char* kMenuCloseWindow = QT_TRANSLATE_NOOP("quillo", "Закрыть");
inline constexpr const char* kMenuPlayPause = QT_TRANSLATE_NOOP("quillo", "Воспроизведение/пауза");
// The step is fixed in the wording, not filled in, so whoever changes how far the command jumps
// has to change this text and its counterpart for the other direction.
inline constexpr const char* kMenuSeekBack10 = QT_TRANSLATE_NOOP("quillo", "Назад на 10 с");
inline constexpr const char* kMenuSeekForward10 = QT_TRANSLATE_NOOP("quillo", "Вперед на 10 с");
// The name counts seconds and the text says one minute: 60 s is 1 min.
inline constexpr const char* kMenuSeekBack60 = QT_TRANSLATE_NOOP("quillo", "Назад на 1 мин");
inline constexpr const char* kMenuSeekForward60 = QT_TRANSLATE_NOOP("quillo", "Вперед на 1 мин");
inline constexpr const char* kMenuGoToStart = QT_TRANSLATE_NOOP("quillo", "В начало");
inline constexpr const char* kMenuGoToEnd = QT_TRANSLATE_NOOP("quillo", "В конец");
inline constexpr const char* kMenuRecentFiles = QT_TRANSLATE_NOOP("quillo", "Последние файлы");
inline constexpr const char* kMenuKeyList = QT_TRANSLATE_NOOP("quillo", "Клавиши");
inline constexpr const char* kMenuKeepAspect = QT_TRANSLATE_NOOP("quillo", "Сохранять пропорции");

// Player-mode sub-popups.
inline constexpr const char* kPopupPlayback = QT_TRANSLATE_NOOP("quillo", "Воспроизведение");
// Names the popup, while kMenuSnapshot is a single command.
inline constexpr const char* kPopupCapture = QT_TRANSLATE_NOOP("quillo", "Захват видео");
// The mnemonic makes this a different key from kAviAudio, the export dialog's plain label.
inline constexpr const char* kPopupAudio = QT_TRANSLATE_NOOP("quillo", "&Аудио");
inline constexpr const char* kPopupAspect = QT_TRANSLATE_NOOP("quillo", "Соотношение сторон");
inline constexpr const char* kPopupSplit = QT_TRANSLATE_NOOP("quillo", "Режим");
inline constexpr const char* kPopupNetRussian = QT_TRANSLATE_NOOP("quillo", "Просмотр(Сеть)");

// Network-mode menu (English in the program's own resources).
inline constexpr const char* kNetPlayer = QT_TRANSLATE_NOOP("quillo", "Player");
inline constexpr const char* kNetViewer = QT_TRANSLATE_NOOP("quillo", "NetViewer");
inline constexpr const char* kNetConnect = QT_TRANSLATE_NOOP("quillo", "&Connect...");
// The range is written out, so it holds only while the entry covers cameras 5 to 9.
inline constexpr const char* kNetMoreCameras = QT_TRANSLATE_NOOP("quillo", "Cameras 5-9");
// The picture rate is %1 and the bit rate %2: 25 and 512 give "25 pic/s 512 kbit/s". With chained
// arg() calls the lowest number left is replaced first, so the values go in that order.
inline constexpr const char* kLiveRates = QT_TRANSLATE_NOOP("quillo", "%1 pic/s %2 kbit/s");
inline constexpr const char* kLiveStalled = QT_TRANSLATE_NOOP("quillo", "no picture %1 s");
// The x is plain text after the placeholder: 3 gives "reconnected 3x".
inline constexpr const char* kLiveReconnects = QT_TRANSLATE_NOOP("quillo", "reconnected %1x");
// Needs five values, the status first; a placeholder left without an argument stays visible as %5.
inline constexpr const char* kLiveDvrStatus = QT_TRANSLATE_NOOP("quillo", "DVR status %1, values %2 %3 %4 %5");
inline constexpr const char* kNetDisconnect = QT_TRANSLATE_NOOP("quillo", "Disconnect");
// Start and stop are separate complete texts, so each can be translated as a whole.
inline constexpr const char* kNetStartRecording = QT_TRANSLATE_NOOP("quillo", "Start Local Recording");
inline constexpr const char* kNetStopRecording = QT_TRANSLATE_NOOP("quillo", "Stop Local Recording");
inline constexpr const char* kNetOptions = QT_TRANSLATE_NOOP("quillo", "O&ptions...");
inline constexpr const char* kNetDvrControl = QT_TRANSLATE_NOOP("quillo", "Dvr Control");
inline constexpr const char* kNetAudio = QT_TRANSLATE_NOOP("quillo", "&Audio");
inline constexpr const char* kNetVolumeUp = QT_TRANSLATE_NOOP("quillo", "Volume &Up");
inline constexpr const char* kNetVolumeDown = QT_TRANSLATE_NOOP("quillo", "Volume &Down");
inline constexpr const char* kNetMute = QT_TRANSLATE_NOOP("quillo", "&Mute On/Off");
inline constexpr const char* kNetLocalRecording = QT_TRANSLATE_NOOP("quillo", "Local Recording");
inline constexpr const char* kNetAlwaysOnTop = QT_TRANSLATE_NOOP("quillo", "Always &On Top");
inline constexpr const char* kNetFullScreen = QT_TRANSLATE_NOOP("quillo", "Full S&creen");
inline constexpr const char* kNetMaximise = QT_TRANSLATE_NOOP("quillo", "&Maximize");
inline constexpr const char* kNetAspect = QT_TRANSLATE_NOOP("quillo", "As&pect Ratio");
inline constexpr const char* kNetAbout = QT_TRANSLATE_NOOP("quillo", "&About Viewer");
// In a Qt menu the part after the tab is drawn in the shortcut column. It is only text and binds
// no key, so Alt+F4 has to work by other means.
inline constexpr const char* kNetExit = QT_TRANSLATE_NOOP("quillo", "E&xit\tAlt+F4");
// The DVR's remote-control keys.
inline constexpr const char* kDvrChannel = QT_TRANSLATE_NOOP("quillo", "Channel %1");
// Here the 4 belongs to the text, unlike the channel number above, which is filled in.
inline constexpr const char* kDvrSplit4 = QT_TRANSLATE_NOOP("quillo", "Split 4");
inline constexpr const char* kDvrRecord = QT_TRANSLATE_NOOP("quillo", "Record");
inline constexpr const char* kDvrRewind = QT_TRANSLATE_NOOP("quillo", "Rewind");
// Short words such as this one are keys for the whole context: another "Stop" marked under
// "quillo" gets the same translation, even where a language would want a different word.
inline constexpr const char* kDvrStop = QT_TRANSLATE_NOOP("quillo", "Stop");
inline constexpr const char* kDvrPause = QT_TRANSLATE_NOOP("quillo", "Pause");
inline constexpr const char* kDvrFastForward = QT_TRANSLATE_NOOP("quillo", "Fast Forward");
inline constexpr const char* kDvrPlay = QT_TRANSLATE_NOOP("quillo", "Play");
inline constexpr const char* kDvrMenu = QT_TRANSLATE_NOOP("quillo", "Menu");
inline constexpr const char* kDvrUp = QT_TRANSLATE_NOOP("quillo", "Up");
inline constexpr const char* kDvrDown = QT_TRANSLATE_NOOP("quillo", "Down");
inline constexpr const char* kDvrSelect = QT_TRANSLATE_NOOP("quillo", "Select");
inline constexpr const char* kDvrSequence = QT_TRANSLATE_NOOP("quillo", "Sequence");

// The volume slider's tooltip (string 116).
inline constexpr const char* kVolumeTip = QT_TRANSLATE_NOOP("quillo", "Громкость");

// The open-file dialog's filter.
inline constexpr const char* kOpenFileFilter = QT_TRANSLATE_NOOP("quillo", "All Files (*);;TVF File Format (*.TVF *.tvf)");
// The caption while the open recording's pictures are being indexed; %1 is the percentage.
inline constexpr const char* kIndexing = QT_TRANSLATE_NOOP("quillo", "индексация %1 %");
// Start-up boxes for a build configured with a codec or sound format the program does not know.
inline constexpr const char* kUnknownVideoFormat = QT_TRANSLATE_NOOP("quillo", "Unkown Video Format");
inline constexpr const char* kUnknownAudioFormat = QT_TRANSLATE_NOOP("quillo", "Unkown Audio Format");

// The on-screen display: the volume (%1: percent) and the key list's title.
inline constexpr const char* kOsdVolume = QT_TRANSLATE_NOOP("quillo", "Громкость %1%");
// Still carries the level, so the user can see the volume while the sound is off. The second
// percent sign has no digit after it and arg() leaves it alone: 80 gives "Громкость 80% (звук
// выключен)".
inline constexpr const char* kOsdVolumeMuted = QT_TRANSLATE_NOOP("quillo", "Громкость %1% (звук выключен)");
// Names the closing keys ? and F1 outright, so it has to change together with the key bindings.
inline constexpr const char* kOsdKeyListTitle = QT_TRANSLATE_NOOP("quillo", "Клавиши (? или F1 — закрыть)");

// A snapshot that could not be written: %1 the file, %2 the reason.
inline constexpr const char* kSnapshotFailed = QT_TRANSLATE_NOOP("quillo", "Снимок не сохранён:\n%1\n%2");

// Pictures that do not read as the chosen codec type (%1 its name).
inline constexpr const char* kOtherCodecType = QT_TRANSLATE_NOOP("quillo",
    "Кадры этой записи не читаются как формат %1: вероятно, запись другого типа. Выберите формат записи в Опциях.");

// Options dialog additions.
inline constexpr const char* kOptionsLanguage = QT_TRANSLATE_NOOP("quillo", "Язык (после перезапуска):");
// The choice that names no language but follows the system's.
inline constexpr const char* kOptionsLanguageSystem = QT_TRANSLATE_NOOP("quillo", "Как в системе");
inline constexpr const char* kOptionsRecordingFormat = QT_TRANSLATE_NOOP("quillo", "Формат записи:");
// One message covers two failures, a format that yields no text and one whose result is too long,
// and does not say which occurred.
inline constexpr const char* kOptionsUnusableTimeFormat =
    QT_TRANSLATE_NOOP("quillo", "Формат даты/времени не дает текста или слишком длинный. Выберите другой формат.");

}  // namespace quillo::strings
