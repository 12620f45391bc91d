#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <utility>

// Helpers on text that the sign-in views and the support code share. Offsets and lengths count
// user-perceived characters (grapheme clusters), so an accented letter written as two code points
// or an emoji counts as one character and is never cut in half.
namespace FKString {

// True when the text holds an e-mail address anywhere in it: a local part, "@", a domain, a dot
// and two or three letters. The pattern is deliberately loose (not anchored, and its first class
// takes every character from "." to "_", among them "/", ":", "@" and "["), so existing accounts
// keep passing the check that admitted them.
bool isValidEmailAddress(const QString &text);

// The text without any line feed, carriage return or tab.
QString removingNewLineCharacters(const QString &text);

// Where each occurrence of the substring starts, as character offsets; occurrences do not
// overlap: the search goes on after the end of each one. Empty for an empty substring.
QList<qsizetype> indices(const QString &text, const QString &substring);

// Each occurrence as a half-open character range [first, second), found as indices() finds them.
QList<std::pair<qsizetype, qsizetype>> ranges(const QString &text, const QString &substring);

// The characters from offset `from` up to, not including, `to`; none when the range does not lie
// inside the text.
std::optional<QString> substring(const QString &text, qsizetype from, qsizetype to);
// The characters from offset `from` to the end; none when `from` lies beyond the end.
std::optional<QString> substring(const QString &text, qsizetype from);

} // namespace FKString
