#pragma once
#include "res/TextMark.h"
// Texts of the video view (UTF-8): the picture's shape, and why the accelerated display is not
// the one drawing.
namespace quillo::strings {

inline constexpr const char* kOptionsKeepAspect = QT_TRANSLATE_NOOP("quillo", "Сохранять пропорции кадра");

}  // namespace quillo::strings
