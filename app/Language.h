#pragma once
// The language the viewer speaks: English or Russian, from --lang for one run, else the choice
// saved in the profile, else the locale. The viewer's own texts come from the catalogues built
// from res/i18n, Qt's own dialogs (file dialog, message-box buttons) from Qt's catalogue of the
// same language.
#include <QString>
#include <QStringView>

#include <optional>
#include <string>

#include "res/TextMark.h"

namespace quillo {

enum class Language { English, Russian };

// "en" / "ru" (also "en_GB", "ru_RU.UTF-8", ...); nothing for anything else.
std::optional<Language> ParseLanguage(QStringView code);
QString LanguageCode(Language language);

// The language of a locale as gettext picks it: LC_ALL, then LC_MESSAGES, then LANG, the first that
// is set and not empty. Russian for a Russian locale, English for every other one (also C/POSIX).
Language LocaleLanguage(const char* lcAll, const char* lcMessages, const char* lang);
// The same from this process's environment.
Language EnvironmentLanguage();

// The profile's choice: "en", "ru", or empty (follow the locale). Kept apart from the section of
// the 19 settings.
inline constexpr const char* kLanguageSection = "Viewer Options";
inline constexpr const char* kLanguageKey = "Language";
QString LoadLanguageChoice(const std::string& profilePath);
// False when the profile could not be written (the choice then holds for this run only).
bool SaveLanguageChoice(const std::string& profilePath, const QString& choice);

// The language of this run: --lang when given, else the profile's choice, else the locale.
Language ResolveLanguage(const QString& commandLine, const QString& saved, Language locale);

// Makes language the one of every text looked up from now on (the running QCoreApplication's
// translators are replaced). False when a catalogue it needs is missing; the texts then stay as
// written in res/.
bool InstallLanguage(Language language);
Language CurrentLanguage();
// Takes the translators out again: every text as written in res/ (tests).
void RemoveLanguage();
// Whether Qt's own catalogue for the current language was found (English needs none).
bool QtCatalogueLoaded();

// A text of res/ in the current language.
QString Tr(const char* text);
// A printf format of res/ in the current language, filled like QString::asprintf.
QString TrFormat(const char* format, ...);

}  // namespace quillo
