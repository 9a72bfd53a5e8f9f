/*
 * Maps locale names and stored codes onto two languages and holds the Qt translators that text
 * lookups go through. The command line, the profile and the environment all pass through
 * ParseLanguage, so they accept the same spellings. InstallLanguage replaces the translators and
 * records the language in globals; Tr and TrFormat then reach the catalogues through
 * QCoreApplication. A string already looked up keeps its old language, so the language has to be
 * installed before texts are fetched for menus or dialogs.
 */
#include "app/Language.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdarg>
#include <cstdlib>
#include <memory>

#include "platform/IniFile.h"

namespace quillo {

namespace {

constexpr const char* kContext = "quillo";

// The value that goes with no translator being installed; RemoveLanguage returns to it.
Language g_current = Language::Russian;
bool g_qtLoaded = false;
std::unique_ptr<QTranslator> g_viewer;
std::unique_ptr<QTranslator> g_qt;

bool Set(const char* value) { return value && *value; }

}  // namespace

std::optional<Language> ParseLanguage(QStringView code) {
    const QString c = code.toString().toLower();
    // A prefix counts only when the code ends there or a separator follows: "ru_RU.UTF-8" is
    // lowered to "ru_ru.utf-8" and matches "ru", while "rus" does not.
    const auto is = [&c](const char* prefix) {
        const QLatin1String p(prefix);
        return c == p || c.startsWith(p + QLatin1Char('_')) || c.startsWith(p + QLatin1Char('-')) ||
               c.startsWith(p + QLatin1Char('.')) || c.startsWith(p + QLatin1Char('@'));
    };
    if (is("en")) return Language::English;
    if (is("ru")) return Language::Russian;
    return std::nullopt;
}

QString LanguageCode(Language language) {
    return language == Language::Russian ? QStringLiteral("ru") : QStringLiteral("en");
}

Language LocaleLanguage(const char* lcAll, const char* lcMessages, const char* lang) {
    const char* chosen = Set(lcAll) ? lcAll : Set(lcMessages) ? lcMessages : Set(lang) ? lang : nullptr;
    if (!chosen) return Language::English;
    return ParseLanguage(QString::fromLatin1(chosen)).value_or(Language::English);
}

Language EnvironmentLanguage() {
    return LocaleLanguage(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

QString LoadLanguageChoice(const std::string& profilePath) {
    IniFile profile(profilePath);
    if (!profile.Load()) return QString();
    const QString value = QString::fromStdString(profile.GetString(kLanguageSection, kLanguageKey, ""));
    const std::optional<Language> language = ParseLanguage(value);
    // The stored value is normalised, so "en_GB" comes back as "en" and an unknown word as empty.
    return language ? LanguageCode(*language) : QString();
}

bool SaveLanguageChoice(const std::string& profilePath, const QString& choice) {
    IniFile profile(profilePath);
    // An unreadable profile is not overwritten: what else it holds would be lost.
    if (!profile.Load()) return false;
    const std::optional<Language> language = ParseLanguage(choice);
    // A choice that does not parse is written as an empty value, which later loads as no choice.
    profile.WriteString(kLanguageSection, kLanguageKey, language ? LanguageCode(*language).toStdString() : "");
    return profile.Save();
}

Language ResolveLanguage(const QString& commandLine, const QString& saved, Language locale) {
    if (const auto l = ParseLanguage(commandLine)) return *l;
    if (const auto l = ParseLanguage(saved)) return *l;
    return locale;
}

bool InstallLanguage(Language language) {
    // The old translators leave the application before the assignments below destroy them.
    if (g_viewer) QCoreApplication::removeTranslator(g_viewer.get());
    if (g_qt) QCoreApplication::removeTranslator(g_qt.get());
    g_viewer = std::make_unique<QTranslator>();
    g_qt = std::make_unique<QTranslator>();
    g_current = language;
    g_qtLoaded = false;
    const QString code = LanguageCode(language);
    bool ok = g_viewer->load(QStringLiteral(":/i18n/quillo_") + code + QStringLiteral(".qm"));
    // Qt asks the translator installed last first, so Qt's own catalogue, when installed below, is
    // searched before this one.
    if (ok) QCoreApplication::installTranslator(g_viewer.get());
    if (language != Language::English) {
        // The program's own copy first, then the system's.
        g_qtLoaded = g_qt->load(QStringLiteral(":/i18n/qtbase_") + code + QStringLiteral(".qm")) ||
                     g_qt->load(QStringLiteral("qtbase_") + code, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
        if (g_qtLoaded) QCoreApplication::installTranslator(g_qt.get());
        ok = ok && g_qtLoaded;
    }
    return ok;
}

Language CurrentLanguage() { return g_current; }

void RemoveLanguage() {
    if (g_viewer) QCoreApplication::removeTranslator(g_viewer.get());
    if (g_qt) QCoreApplication::removeTranslator(g_qt.get());
    g_viewer.reset();
    g_qt.reset();
    g_current = Language::Russian;
    g_qtLoaded = false;
}
bool QtCatalogueLoaded() { return g_qtLoaded; }

QString Tr(const char* text) { return QCoreApplication::translate(kContext, text); }

QString TrFormat(const char* format, ...) {
    // The UTF-8 copy must stay alive until vasprintf has read it. A translated format has to take
    // the same arguments in the same order as the original, because nothing checks them at run
    // time.
    const QByteArray f = Tr(format).toUtf8();
    va_list args;
    va_start(args, format);
    const QString s = QString::vasprintf(f.constData(), args);
    va_end(args);
    return s;
}

}  // namespace quillo
