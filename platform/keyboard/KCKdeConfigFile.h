#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// A KDE configuration file (KConfig's INI dialect) as far as reading plain entries goes:
// "[group]" lines, "key=value" lines, "#" comments. A nested group "[outer][inner]" is named by
// the text between its outer brackets ("outer][inner"). Translated entries ("key[de]=") and
// flags ("[$e]") are left aside; a key given twice keeps its last value.
class KCKdeConfigFile {
public:
    // Configuration files are a few tens of kilobytes; a longer one is read as empty.
    static constexpr qint64 maximumSize = 4 * 1024 * 1024;

    // An empty file when it cannot be read.
    static KCKdeConfigFile read(const QString &path);
    static KCKdeConfigFile parse(const QByteArray &text);

    // The entry's value with its escapes ("\s", "\t", "\n", "\r", "\\", "\xNN") undone; none when
    // the group has no such entry.
    std::optional<QString> string(const QString &group, const QString &key) const;
    // The entry read as a list: items separated by "," ("\," is a comma inside an item); an empty
    // value is the empty list.
    std::optional<QStringList> list(const QString &group, const QString &key) const;
    QStringList groups() const { return m_groups.keys(); }

private:
    // Raw values, escapes still in them: splitting a list needs to tell "\," from ",".
    QHash<QString, QHash<QString, QByteArray>> m_groups;
};
