/*
 * Works out the system's version as three dotted numbers. versionString reads the first os-release
 * file it can open under the given root, takes VERSION_ID from it with versionIdFromOsRelease, and
 * normalizes it with fromVersionText. If that gives nothing, it uses the kernel release from
 * uname, and as a last resort "0.0.0".
 */
#include "KCOperatingSystemVersion.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <sys/utsname.h>

namespace {

// os-release is a few hundred bytes; anything far larger is not one.
constexpr qint64 MaximumOsReleaseSize = 64 * 1024;

std::optional<QByteArray> readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Reads at most MaximumOsReleaseSize bytes, so a larger file is cut short rather than refused.
    return file.read(MaximumOsReleaseSize);
}

} // namespace

std::optional<QString> KCOperatingSystemVersion::versionIdFromOsRelease(const QByteArray &osRelease)
{
    for (const QByteArray &rawLine : osRelease.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        // Lines are trimmed first, so indented lines count, and the first VERSION_ID line wins.
        if (!line.startsWith("VERSION_ID="))
            continue;
        QByteArray value = line.mid(int(sizeof("VERSION_ID=") - 1));
        // Quotes are removed only when both ends hold the same quote: 22.04 in double or single
        // quotes gives 22.04, while a value with a quote at one end only is kept as it is.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return QString::fromUtf8(value);
    }
    return std::nullopt;
}

std::optional<QString> KCOperatingSystemVersion::fromVersionText(const QString &text)
{
    QStringList numbers;
    for (const QString &component : text.trimmed().split(QLatin1Char('.'))) {
        qsizetype digits = 0;
        // Counts the leading digits of the component: "04" gives 2, "0-18-amd64" gives 1 and ""
        // gives 0.
        while (digits < component.size() && component[digits] >= QLatin1Char('0') && component[digits] <= QLatin1Char('9'))
            ++digits;
        bool ok = false;
        const qint64 number = component.left(digits).toLongLong(&ok);
        // A run with no digits, or one too large for qint64, fails to convert and ends the scan.
        // "rolling" therefore yields no numbers and the result is none.
        if (!ok)
            break;
        // Going through a number drops leading zeros, so "04" becomes "4".
        numbers.append(QString::number(number));
        // "6.1.0-18-amd64": the release ends where a component holds more than digits.
        if (numbers.size() == 3 || digits < component.size())
            break;
    }
    if (numbers.isEmpty())
        return std::nullopt;
    while (numbers.size() < 3)
        numbers.append(QStringLiteral("0"));
    return numbers.join(QLatin1Char('.'));
}

QString KCOperatingSystemVersion::versionString(const QString &fileSystemRoot)
{
    for (const char *file : {"/etc/os-release", "/usr/lib/os-release"}) {
        // cleanPath folds the doubled slash when the root is "/" or ends in one.
        const auto content = readSmallFile(QDir::cleanPath(fileSystemRoot + QLatin1String(file)));
        if (!content)
            continue;
        if (const auto id = versionIdFromOsRelease(*content)) {
            if (const auto version = fromVersionText(*id))
                return *version;
        }
        // The first os-release found is the system's; a rolling release has no VERSION_ID.
        break;
    }
    // Reached when neither file could be opened, or when the first file that opened gave no usable
    // version.
    struct utsname names {};
    if (::uname(&names) == 0) {
        if (const auto version = fromVersionText(QString::fromLocal8Bit(names.release)))
            return *version;
    }
    return QStringLiteral("0.0.0");
}
