#pragma once
#include "res/TextMark.h"
// Texts of the video view and of what the core reports to the viewer (UTF-8): the picture's
// shape, why the accelerated display is not the one drawing, why a path cannot be played and
// how a TVF copy ended. The core's own texts are English (the command-line tool says them as
// they are); the viewer finds each one here and shows it in its language.
namespace quillo::strings {

inline constexpr const char* kOptionsKeepAspect = QT_TRANSLATE_NOOP("quillo", "Сохранять пропорции кадра");

// Why the accelerated display was asked for and does not draw: the reason, a line break, and
// what the user sees instead. %1 is the name of Qt's display platform.
inline constexpr const char* kGlNotUsedPlatform = QT_TRANSLATE_NOOP("quillo",
    "OpenGL не используется: окна на этом экране (%1) не выводят OpenGL.\nКадры выводятся без него.");
inline constexpr const char* kGlNotUsedNoContext = QT_TRANSLATE_NOOP("quillo",
    "OpenGL не используется: не удалось создать контекст OpenGL (нет работающего драйвера).\nКадры выводятся без него.");
inline constexpr const char* kGlNotUsedScreenFormat = QT_TRANSLATE_NOOP("quillo",
    "OpenGL не используется: формат пикселей экрана не поддерживается (нужен RGB 15, 16, 24 или 32 бита).\nКадры выводятся без него.");
inline constexpr const char* kGlNotUsedHardwareTest = QT_TRANSLATE_NOOP("quillo",
    "OpenGL не используется: видеокарта не прошла проверку вывода кадра.\nКадры выводятся без него.");
inline constexpr const char* kGlNotUsedSurfaces = QT_TRANSLATE_NOOP("quillo",
    "OpenGL не используется: не удалось создать поверхности для кадров.\nКадры выводятся без него.");
// The display's own message when the card fails its test, and its caption.
inline constexpr const char* kCoreHardwareTestFailed =
    QT_TRANSLATE_NOOP("quillo", "Your graphic card does not fully support DirectDraw.");
inline constexpr const char* kCoreHardwareTestCaption = QT_TRANSLATE_NOOP("quillo", "Display error");

// Block headers of the other family than the chosen codec type's (%1 its name).
inline constexpr const char* kOtherCodecFamily = QT_TRANSLATE_NOOP("quillo",
    "Заголовки блоков этой записи не соответствуют формату %1: вероятно, запись другого типа, и камеры могут оказаться не на своих местах. Выберите формат записи в Опциях.");

// The snapshot's box: its caption and the first line of its text, as the program has them.
inline constexpr const char* kCoreSnapshotCaption = QT_TRANSLATE_NOOP("quillo", "SNAPSHOT");
inline constexpr const char* kCoreSnapshotDone = QT_TRANSLATE_NOOP("quillo", "  SNAPSHOT DONE\r\n");

// Why a path cannot be played (stream/InputCheck and the open itself).
inline constexpr const char* kCoreNoSuchFile = QT_TRANSLATE_NOOP("quillo", "no such file");
inline constexpr const char* kCorePermissionDenied = QT_TRANSLATE_NOOP("quillo", "permission denied");
inline constexpr const char* kCoreSymlinkLoop = QT_TRANSLATE_NOOP("quillo", "too many levels of symbolic links");
inline constexpr const char* kCoreIsDirectory = QT_TRANSLATE_NOOP("quillo", "is a directory");
inline constexpr const char* kCoreNotRegular = QT_TRANSLATE_NOOP("quillo", "not a regular file");
inline constexpr const char* kCoreEmptyFile = QT_TRANSLATE_NOOP("quillo", "empty file");
inline constexpr const char* kCoreCannotBeOpened = QT_TRANSLATE_NOOP("quillo", "cannot be opened");
inline constexpr const char* kCoreTooShort =
    QT_TRANSLATE_NOOP("quillo", "not a recording (shorter than one 4096-byte block)");
inline constexpr const char* kCoreNoFrames = QT_TRANSLATE_NOOP("quillo", "not a recording (no frames found)");

// How a TVF copy stopped or what it passed over, as the exporter words it.
inline constexpr const char* kCoreOutOfMemory = QT_TRANSLATE_NOOP("quillo", "out of memory");
inline constexpr const char* kCoreCannotStart = QT_TRANSLATE_NOOP("quillo", "cannot start the export");
inline constexpr const char* kCoreCannotOpen = QT_TRANSLATE_NOOP("quillo", "cannot open %s");
inline constexpr const char* kCoreNoSize = QT_TRANSLATE_NOOP("quillo", "%s: its size cannot be found");
inline constexpr const char* kCoreSpanOutside = QT_TRANSLATE_NOOP("quillo", "the marked span is not inside the recording");
inline constexpr const char* kCoreOutputIsDirectory = QT_TRANSLATE_NOOP("quillo", "%s: is a directory");
inline constexpr const char* kCoreOutputIsDevice =
    QT_TRANSLATE_NOOP("quillo", "%s: is a block device (not written to)");
inline constexpr const char* kCoreOutputIsInput =
    QT_TRANSLATE_NOOP("quillo", "%s: is the input recording; an export never writes over its input");
inline constexpr const char* kCoreAlreadyExists = QT_TRANSLATE_NOOP("quillo", "%s: already exists");
inline constexpr const char* kCoreReadErrorAt = QT_TRANSLATE_NOOP("quillo",
    "read error in the block at byte %llu; the files hold the %llu bytes before it");
inline constexpr const char* kCoreUnreadableRange = QT_TRANSLATE_NOOP("quillo",
    "%llu bytes of the source could not be read (%llu range): zeros in the copy");
inline constexpr const char* kCoreUnreadableRanges = QT_TRANSLATE_NOOP("quillo",
    "%llu bytes of the source could not be read (%llu ranges): zeros in the copy");

}  // namespace quillo::strings
