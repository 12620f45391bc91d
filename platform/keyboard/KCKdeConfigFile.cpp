/*
 * Reads KDE-style configuration text into groups of raw key/value bytes. Escapes are undone only
 * when string() or list() asks for a value. read() rejects files over maximumSize, and parse()
 * assigns each key line to the most recent group header.
 */
#include "KCKdeConfigFile.h"

#include <QFile>

namespace {

// Returns -1 for a non-hex character; callers check for it before using the digit.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Undoes the escapes of a raw value. With a separator, an unescaped separator ends an item.
QList<QByteArray> unescape(const QByteArray &raw, std::optional<char> separator)
{
    // Starts with one empty item, so empty input yields one empty item; list() handles empty
    // values before calling.
    QList<QByteArray> items(1);
    for (qsizetype index = 0; index < raw.size(); ++index) {
        const char c = raw[index];
        // An escaped separator never reaches this test, because the escape branch consumes it. So
        // "a\,b" with ',' gives the single item "a,b".
        if (separator && c == *separator) {
            items.append(QByteArray());
            continue;
        }
        // A lone trailing backslash is kept as a literal backslash.
        if (c != '\\' || index + 1 == raw.size()) {
            items.back().append(c);
            continue;
        }
        const char escaped = raw[++index];
        switch (escaped) {
        case 's':
            items.back().append(' ');
            break;
        case 't':
            items.back().append('\t');
            break;
        case 'n':
            items.back().append('\n');
            break;
        case 'r':
            items.back().append('\r');
            break;
        case 'x':
            // Two hex digits must follow, so "\x41" gives the byte 4*16+1 = 65. A short or invalid
            // "\x" gives just "x", and the characters after it are read normally.
            if (index + 2 < raw.size() && hexDigit(raw[index + 1]) >= 0 && hexDigit(raw[index + 2]) >= 0) {
                items.back().append(char(hexDigit(raw[index + 1]) * 16 + hexDigit(raw[index + 2])));
                index += 2;
            } else {
                items.back().append('x');
            }
            break;
        default:
            // "\\", "\," and "\;" stand for the character itself.
            items.back().append(escaped);
            break;
        }
    }
    return items;
}

} // namespace

KCKdeConfigFile KCKdeConfigFile::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Reading one byte past the limit reveals an oversized file, which is then rejected whole
    // rather than truncated.
    const QByteArray text = file.read(maximumSize + 1);
    if (text.size() > maximumSize)
        return {};
    return parse(text);
}

KCKdeConfigFile KCKdeConfigFile::parse(const QByteArray &text)
{
    KCKdeConfigFile file;
    // Keys that appear before any header land in the "<default>" group.
    QString group = QStringLiteral("<default>");
    for (const QByteArray &rawLine : text.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            // The last ']' is used so "[a][$i]" yields "a][$i", which the chop below reduces to
            // "a". Since index 0 is '[', end <= 0 means there is no closing bracket.
            qsizetype end = line.lastIndexOf(']');
            if (end <= 0)
                continue;
            QByteArray name = line.mid(1, end - 1);
            // "[group][$i]": a flag after the name, not a group of its own.
            if (name.endsWith("][$i"))
                name.chop(4);
            group = QString::fromUtf8(name);
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        // Lines without '=', or with an empty key before it, are skipped.
        if (equals <= 0)
            continue;
        QByteArray key = line.left(equals).trimmed();
        // Flag suffixes like "Key[$e]" are dropped to "Key", while localized keys like "Name[de]"
        // are skipped entirely.
        if (const qsizetype bracket = key.indexOf('['); bracket >= 0) {
            if (key.mid(bracket).startsWith("[$"))
                key.truncate(bracket);
            else
                continue;
        }
        file.m_groups[group].insert(QString::fromUtf8(key.trimmed()), line.mid(equals + 1).trimmed());
    }
    return file;
}

std::optional<QString> KCKdeConfigFile::string(const QString &group, const QString &key) const
{
    const auto entries = m_groups.constFind(group);
    if (entries == m_groups.cend() || !entries->contains(key))
        return std::nullopt;
    // Without a separator the value comes back as one item, so commas stay in the string.
    return QString::fromUtf8(unescape(entries->value(key), std::nullopt).front());
}

std::optional<QStringList> KCKdeConfigFile::list(const QString &group, const QString &key) const
{
    const auto entries = m_groups.constFind(group);
    if (entries == m_groups.cend() || !entries->contains(key))
        return std::nullopt;
    const QByteArray raw = entries->value(key);
    QStringList items;
    // An empty value is an empty list, not a list holding one empty string.
    if (raw.isEmpty())
        return items;
    for (const QByteArray &item : unescape(raw, ','))
        items.append(QString::fromUtf8(item));
    return items;
}
