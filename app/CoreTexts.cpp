/*
 * Turns the core's English messages into the viewer's language by recognising them. Translate
 * first compares a text with the fixed messages, then tries it against expressions built from the
 * printf formats, pulls the values out and puts them into the translated format. Values that are
 * texts go through Translate again, so a message nested in another is translated too. What matches
 * nothing is returned unchanged.
 */
#include "app/CoreTexts.h"

#include <QRegularExpression>
#include <QStringList>
#include <vector>

#include "app/Language.h"
#include "res/strings_export.h"
#include "res/strings_view.h"

namespace quillo {

namespace {

// Texts with values in them, the longest first, so that a shorter one ("%s: is a directory")
// does not take what a longer one says.
const char* const kFormats[] = {
    strings::kCoreOutputIsInput,   strings::kCoreUnreadableRanges, strings::kCoreUnreadableRange,
    strings::kCoreReadErrorAt,     strings::kTvfReadError,         strings::kAviReadError,
    strings::kExportUnreadable,    strings::kCoreOutputIsDevice,   strings::kCoreNoSize,
    strings::kCoreOutputIsDirectory, strings::kCoreAlreadyExists,  strings::kCoreCannotOpen,
    strings::kExportOverInput,     strings::kTvfWriteError,        strings::kExportStopped,
    strings::kTvfRemaining,
};

// Texts said whole.
const char* const kWhole[] = {
    strings::kCoreNoSuchFile,  strings::kCorePermissionDenied, strings::kCoreSymlinkLoop, strings::kCoreIsDirectory,
    strings::kCoreNotRegular,  strings::kCoreEmptyFile,        strings::kCoreCannotBeOpened, strings::kCoreTooShort,
    strings::kCoreNoFrames,    strings::kCoreOutOfMemory,      strings::kCoreCannotStart, strings::kCoreSpanOutside,
    strings::kTvfStarted,      strings::kTvfFinished,          strings::kTvfNoOutput,    strings::kOpenError,
    strings::kFileOpenError,   strings::kCoreHardwareTestFailed, strings::kCoreHardwareTestCaption,
    strings::kCoreSnapshotCaption, strings::kCoreSnapshotDone,
};

// Finds the printf conversions that the formats and their translations may use: %%, and %d, %u or
// %s with optional flags, width, precision and l or ll. Anything else, such as %x, would be
// treated as literal text.
const QRegularExpression& Conversion() {
    static const QRegularExpression c(QStringLiteral("%(?:%|[-0-9.]*(?:ll|l)?[dsu])"));
    return c;
}

// One format ready for matching. Capture group i + 1 belongs to isText[i], and the group after the
// last value holds whatever follows the message.
struct Pattern {
    const char* format;
    QRegularExpression match;
    std::vector<bool> isText;  // per value: a %s (looked up in turn) or a number
};

// Built once on first use, in the order of kFormats, which is also the order of matching. Apart
// from escaping, "%s: %d" becomes "^(.*): (-?\d+)(.*)$" with isText {true, false}.
const std::vector<Pattern>& Patterns() {
    static const std::vector<Pattern> patterns = [] {
        std::vector<Pattern> list;
        for (const char* format : kFormats) {
            const QString f = QString::fromUtf8(format);
            QString expression = QStringLiteral("^");
            std::vector<bool> isText;
            qsizetype at = 0;
            for (auto it = Conversion().globalMatch(f); it.hasNext();) {
                const auto m = it.next();
                expression += QRegularExpression::escape(f.mid(at, m.capturedStart() - at));
                const QString c = m.captured();
                if (c == QStringLiteral("%%")) {
                    expression += QStringLiteral("%");
                } else if (c.endsWith(QLatin1Char('s'))) {
                    // The group is greedy, so a path that itself contains the words after it is
                    // still captured whole, up to their last occurrence.
                    expression += QStringLiteral("(.*)");
                    isText.push_back(true);
                } else {
                    expression += QStringLiteral("(-?\\d+)");
                    isText.push_back(false);
                }
                at = m.capturedEnd();
            }
            // Whatever the exporter adds after a text of its own (a system error) stays as it is.
            expression += QRegularExpression::escape(f.mid(at)) + QStringLiteral("(.*)$");
            // Without the dot option a value or an added text with a line break in it would keep
            // the message from matching.
            list.push_back({format, QRegularExpression(expression, QRegularExpression::DotMatchesEverythingOption),
                            std::move(isText)});
        }
        return list;
    }();
    return patterns;
}

QString Translate(const QString& text, int depth) {
    const QByteArray utf8 = text.toUtf8();
    for (const char* whole : kWhole) {
        if (utf8 == whole) return Tr(whole);
    }
    // Many formats can match again inside their own values, so the nesting is bounded: depths 0 to
    // 3 try the patterns, while depth 4 only knows the whole messages.
    if (depth > 3) return text;
    for (const Pattern& p : Patterns()) {
        const QRegularExpressionMatch m = p.match.match(text);
        if (!m.hasMatch()) continue;
        QStringList values;
        for (size_t i = 0; i < p.isText.size(); ++i) {
            const QString value = m.captured(int(i) + 1);
            values << (p.isText[i] ? Translate(value, depth + 1) : value);
        }
        // The translation has the same values in the same order; the numbers are put back as
        // they were written.
        const QString translated = Tr(p.format);
        // Copies the translation piece by piece, with at just past the last conversion: "X %s Y"
        // with the value /a gives "X ", "/a" and then " Y". A conversion beyond the captured
        // values adds nothing.
        QString out;
        qsizetype at = 0;
        int next = 0;
        for (auto it = Conversion().globalMatch(translated); it.hasNext();) {
            const auto c = it.next();
            out += translated.mid(at, c.capturedStart() - at);
            if (c.captured() == QStringLiteral("%%")) out += QLatin1Char('%');
            else if (next < values.size()) out += values[next++];
            at = c.capturedEnd();
        }
        out += translated.mid(at);
        // The last group is the exporter's own addition, appended untranslated.
        return out + m.captured(int(p.isText.size()) + 1);
    }
    return text;
}

}  // namespace

QString ViewerText(const std::string& coreText) { return Translate(QString::fromStdString(coreText), 0); }

// A null pointer counts as an empty text, because a std::string must not be built from null.
QString ViewerText(const char* coreText) { return ViewerText(std::string(coreText ? coreText : "")); }

}  // namespace quillo
