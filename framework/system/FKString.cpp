/*
 * Converts between the UTF-16 offsets of a QString and user-perceived character offsets.
 * characterStarts() builds a table of the UTF-16 position where each character begins. ranges(),
 * indices() and both substring() overloads rebuild that table on each call, and then use it to map
 * positions one way or the other.
 */
#include "FKString.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace {

// The UTF-16 position where each character starts, followed by the text's length: character n
// spans [starts[n], starts[n + 1]).
QList<qsizetype> characterStarts(const QString &text)
{
    QList<qsizetype> starts;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // Scanning starts at position 0. toNextBoundary() returns -1 when no boundary is left, which
    // ends the loop. For "e", U+0301, "x" the table becomes {0, 2, 3}.
    for (qsizetype position = 0; position >= 0 && position <= text.size(); position = finder.toNextBoundary())
        starts.append(position);
    // Ensures the last entry is the text's size, so the last character has an end. An empty text
    // yields {0}, which means zero characters.
    if (starts.isEmpty() || starts.last() != text.size())
        starts.append(text.size());
    return starts;
}

} // namespace

namespace FKString {

bool isValidEmailAddress(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("[A-Z0-9a-z.-_]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,3}"));
    return pattern.globalMatch(text).hasNext();
}

QString removingNewLineCharacters(const QString &text)
{
    QString result = text;
    result.remove(QLatin1Char('\n')).remove(QLatin1Char('\r')).remove(QLatin1Char('\t'));
    return result;
}

QList<std::pair<qsizetype, qsizetype>> ranges(const QString &text, const QString &substring)
{
    QList<std::pair<qsizetype, qsizetype>> found;
    if (substring.isEmpty())
        return found;
    const QList<qsizetype> starts = characterStarts(text);
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(substring, from);
        if (at < 0)
            break;
        const qsizetype end = at + substring.size();
        // lower_bound returns the first character start at or after the UTF-16 position, so an
        // exact hit means the match lies on a character boundary.
        const auto first = std::lower_bound(starts.cbegin(), starts.cend(), at);
        const auto last = std::lower_bound(starts.cbegin(), starts.cend(), end);
        // A match that starts or ends inside a character (half an emoji, a letter without its
        // accent) is not an occurrence of the substring.
        if (*first == at && last != starts.cend() && *last == end) {
            // Positions within the starts table are the character offsets. With starts {0, 1, 3},
            // a match over UTF-16 [1, 3) becomes [1, 2).
            found.append({first - starts.cbegin(), last - starts.cbegin()});
            from = end;
        } else {
            // Advancing by a single code unit lets a boundary-aligned occurrence inside the
            // rejected match still be found. Searching "e" in e followed by U+0301 fails at 0
            // because the end 1 is not a start, and the search resumes at 1.
            from = at + 1;
        }
    }
    return found;
}

QList<qsizetype> indices(const QString &text, const QString &substring)
{
    QList<qsizetype> found;
    for (const auto &range : ranges(text, substring))
        found.append(range.first);
    return found;
}

std::optional<QString> substring(const QString &text, qsizetype from, qsizetype to)
{
    const QList<qsizetype> starts = characterStarts(text);
    const qsizetype count = starts.size() - 1;
    // The value of `to` may equal count, meaning the end of the text. With "ab" (count 2),
    // substring(2, 2) is an empty string, while substring(3, 3) is none.
    if (from < 0 || to < from || to > count)
        return std::nullopt;
    return text.mid(starts[from], starts[to] - starts[from]);
}

std::optional<QString> substring(const QString &text, qsizetype from)
{
    // If `from` is past the end, it exceeds `to`, so the three-argument overload answers none.
    return substring(text, from, characterStarts(text).size() - 1);
}

} // namespace FKString
