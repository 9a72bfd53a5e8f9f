// Which language the viewer speaks, and that each one's catalogue covers every text of res/.
#include "app/Language.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include "app/ViewerApp.h"
#include "common/testutil.h"
#include "platform/IniFile.h"
#include "AppTestSupport.h"

namespace quillo {
namespace {

// The variable that decides is the first non-empty one of LC_ALL, LC_MESSAGES and LANG, and it
// decides alone: a value there that is not Russian gives English without a look at the later ones.
// Of the value only the language code counts, so the territory and charset of "ru_UA.KOI8-U"
// change nothing.
TEST(Language, LocaleDecidesAsGettextDoes) {
    const struct {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        Language expected;
    } cases[] = {
        {nullptr, nullptr, nullptr, Language::English},
        {nullptr, nullptr, "C", Language::English},
        {nullptr, nullptr, "POSIX", Language::English},
        {nullptr, nullptr, "C.UTF-8", Language::English},
        {nullptr, nullptr, "ru_RU.UTF-8", Language::Russian},
        {nullptr, nullptr, "ru", Language::Russian},
        {nullptr, nullptr, "ru_UA.KOI8-U", Language::Russian},
        {nullptr, nullptr, "de_DE.UTF-8", Language::English},
        {nullptr, nullptr, "rus", Language::English},  // not the code "ru"
        {nullptr, "ru_RU.UTF-8", "en_US.UTF-8", Language::Russian},  // LC_MESSAGES over LANG
        {"en_GB.UTF-8", "ru_RU.UTF-8", "ru_RU.UTF-8", Language::English},  // LC_ALL over both
        {"", "", "ru_RU.UTF-8", Language::Russian},  // empty ones do not count
    };
    for (const auto& c : cases) {
        // Streaming a null char pointer is not allowed, so an unset variable is printed as "-"; an
        // empty one prints as nothing, which keeps the two apart in a failure.
        EXPECT_EQ(LocaleLanguage(c.lcAll, c.lcMessages, c.lang), c.expected)
            << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-") << " "
            << (c.lang ? c.lang : "-");
    }
}

TEST(Language, CommandLineOverSavedChoiceOverLocale) {
    EXPECT_EQ(ResolveLanguage("en", "ru", Language::Russian), Language::English);
    // An empty string means no choice at that level and passes the decision on to the next.
    EXPECT_EQ(ResolveLanguage("", "ru", Language::English), Language::Russian);
    EXPECT_EQ(ResolveLanguage("", "", Language::Russian), Language::Russian);
    EXPECT_EQ(ResolveLanguage("", "xx", Language::English), Language::English);

    // A missing value, an unknown code and an empty value are all refused with exit code 2, rather
    // than falling back to the locale.
    const QStringList bad[] = {{"v", "--lang"}, {"v", "--lang", "de"}, {"v", "--lang="}};
    for (const QStringList& args : bad) EXPECT_EQ(ParseViewerArguments(args).exitCode, 2) << args.join(' ').toStdString();
    EXPECT_EQ(ParseViewerArguments({"v", "--lang", "ru", "f.tvf"}).language, "ru");
    EXPECT_EQ(ParseViewerArguments({"v", "--lang=en"}).language, "en");
    // -1 is the value for arguments that were accepted, where the refusals above give 2.
    EXPECT_EQ(ParseViewerArguments({"v", "--lang=en"}).exitCode, -1);
}

TEST(Language, ChoiceKeptInItsOwnKeyBesideTheSettings) {
    test::TempDir dir;
    const std::string profile = dir.File("quillo.ini");
    // The profile does not exist yet: that reads as no choice, not as a failure.
    EXPECT_EQ(LoadLanguageChoice(profile), "");
    {
        // Written by hand so that the save below meets a file with a section of its own to
        // preserve; it must be closed first, or the buffered text might not be on disk.
        std::FILE* f = std::fopen(profile.c_str(), "w");
        std::fputs("[Quillo Viewer]\nVolume=100\n", f);
        std::fclose(f);
    }
    ASSERT_TRUE(SaveLanguageChoice(profile, "en"));
    EXPECT_EQ(LoadLanguageChoice(profile), "en");
    // A fresh reader of the file, so the checks see what reached the disk.
    IniFile ini(profile);
    ASSERT_TRUE(ini.Load());
    EXPECT_EQ(ini.GetString("Viewer Options", "Language", ""), "en");
    EXPECT_EQ(ini.GetInt("Quillo Viewer", "Volume", 0), 100);  // the settings' section is left as it was
    ASSERT_TRUE(SaveLanguageChoice(profile, ""));
    EXPECT_EQ(LoadLanguageChoice(profile), "");
}

// Every text of res/ marked for translation: English for each Russian one, Russian for each English
// one, and the same printf and %n places in both.
TEST(Language, EachCatalogueTranslatesEveryTextOfTheOtherLanguage) {
    test::EnsureApp();
    // The order matters: the byte element goes first, while an escaped spelling of it still
    // differs from a real one, and &amp; goes last, so that "&amp;lt;" ends as the text "&lt;" and
    // not as "<".
    const auto xmlText = [](QString s) {
        s.replace(QStringLiteral("<byte value=\"xd\"/>"), QStringLiteral("\r"));
        s.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"));
        s.replace(QStringLiteral("&quot;"), QStringLiteral("\"")).replace(QStringLiteral("&apos;"), QStringLiteral("'"));
        return s.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    };
    // The marked texts of res/, as the compiler reads them.
    QStringList marked;
    // Captures a whole run of adjacent string literals; a backslash is taken together with the
    // character after it, so an escaped quote does not end a literal.
    const QRegularExpression mark(QStringLiteral("QT_TRANSLATE_NOOP\\(\"quillo\",\\s*((?:\"(?:[^\"\\\\]|\\\\.)*\"\\s*)+)\\)"));
    const QRegularExpression piece(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\""));
    for (const QString& name : QDir(QStringLiteral(QUILLO_SOURCE_DIR "/res")).entryList({QStringLiteral("*.h")})) {
        QFile header(QStringLiteral(QUILLO_SOURCE_DIR "/res/") + name);
        ASSERT_TRUE(header.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(header.readAll());
        for (auto it = mark.globalMatch(text); it.hasNext();) {
            QString literal;
            // Adjacent literals are joined as the compiler does it: "ab" "cd" becomes abcd.
            for (auto p = piece.globalMatch(it.next().captured(1)); p.hasNext();) literal += p.next().captured(1);
            // These four escapes are the ones decoded; a marked text with another kind needs it
            // added here to match its catalogue source.
            literal.replace(QStringLiteral("\\n"), QStringLiteral("\n")).replace(QStringLiteral("\\r"), QStringLiteral("\r"));
            literal.replace(QStringLiteral("\\t"), QStringLiteral("\t")).replace(QStringLiteral("\\\""), QStringLiteral("\""));
            marked << literal;
        }
    }
    // Without this, a pattern or folder that no longer matched would leave the list empty and the
    // coverage check at the end would pass on nothing.
    ASSERT_GT(marked.size(), 200);
    const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    // Two Latin letters in a row make a word, so a text such as "%d x %d" asks for no translation.
    const QRegularExpression latinWord(QStringLiteral("[A-Za-z]{2,}"));
    const QRegularExpression placeholders(QStringLiteral("%(?:\\d|[-0-9.]*(?:ll)?[dsu])"));
    // Keeps the order of appearance: "%s: %lld" gives "%s", "%lld". A translation that swaps them
    // fails, since printf takes its arguments in order.
    const auto places = [&](const QString& s) {
        QStringList found;
        for (auto it = placeholders.globalMatch(s); it.hasNext();) found << it.next().captured();
        return found;
    };
    for (const char* code : {"en", "ru"}) {
        QFile ts(QStringLiteral(QUILLO_SOURCE_DIR "/res/i18n/quillo_%1.ts").arg(QLatin1String(code)));
        ASSERT_TRUE(ts.open(QIODevice::ReadOnly)) << code;
        const QString xml = QString::fromUtf8(ts.readAll());
        // The lazy groups stop at the nearest closing tag, and the dot option lets a text run over
        // several lines.
        const QRegularExpression message(
            QStringLiteral("<source>(.*?)</source>\\s*<translation( type=\"unfinished\")?>(.*?)</translation>"),
            QRegularExpression::DotMatchesEverythingOption);
        QStringList sources;
        for (auto it = message.globalMatch(xml); it.hasNext();) {
            const auto m = it.next();
            const QString source = xmlText(m.captured(1));
            const QString translation = xmlText(m.captured(3));
            // Collected before the skip below, because the coverage check wants every marked text
            // present, also those that need no translation.
            sources << source;
            // The English catalogue must translate the sources with Cyrillic letters, the Russian
            // one those with a Latin word and no Cyrillic.
            const bool needed = code == QLatin1String("en") ? source.contains(cyrillic)
                                                             : !source.contains(cyrillic) && source.contains(latinWord);
            if (!needed) continue;
            // The second group is empty unless the entry is marked unfinished, so a filled-in but
            // unfinished translation fails too.
            EXPECT_TRUE(m.captured(2).isEmpty() && !translation.isEmpty()) << code << ": " << source.toStdString();
            EXPECT_EQ(places(source), places(translation)) << code << ": " << source.toStdString();
            // Checked for English alone: a Russian translation may well keep Latin words.
            if (code == QLatin1String("en")) EXPECT_FALSE(translation.contains(cyrillic)) << translation.toStdString();
        }
        // A text added to res/ without the catalogues brought up to date (update_translations).
        for (const QString& text : marked) EXPECT_TRUE(sources.contains(text)) << code << " lacks: " << text.toStdString();
    }
}

}  // namespace
}  // namespace quillo
