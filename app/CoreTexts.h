#pragma once
// What the core reports in its own words (why a path cannot be played, how a TVF copy is going
// or why it stopped), shown in the viewer's language. The core keeps speaking English, as the
// command-line tool needs; the viewer looks each text up among the ones res/ lists, filling
// the translated text with the same values. A text it does not know is shown as it came.
#include <QString>
#include <string>

namespace quillo {

QString ViewerText(const std::string& coreText);
QString ViewerText(const char* coreText);

}  // namespace quillo
