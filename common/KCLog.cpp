/*
 * Installs a Qt message handler that turns each message into one line on standard error. Control
 * characters are escaped first. When standard error is the systemd journal, a "<N>" syslog
 * priority is put in front of the line. stderrIsJournal decides the format once, and
 * installSystemLogHandler stores that answer in g_journal before installing the handler, so every
 * line, the first included, uses it.
 */
#include "KCLog.h"

#include <QByteArray>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcKC, "kovra", QtDebugMsg)

namespace KCLog {
namespace {

bool g_journal = false;

// Syslog priorities as the journal reads them: debug 7, info 6, warning 4, critical 3, fatal 2.
// Any other value falls back to info.
int journalPriority(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return 7;
    case QtInfoMsg:
        return 6;
    case QtWarningMsg:
        return 4;
    case QtCriticalMsg:
        return 3;
    case QtFatalMsg:
        return 2;
    }
    return 6;
}

QString escapeControlCharacters(const QString &message)
{
    QString escaped;
    escaped.reserve(message.size());
    for (const QChar c : message) {
        const char16_t unit = c.unicode();
        const bool control = unit < 0x20 || unit == 0x7f || (unit >= 0x80 && unit <= 0x9f);
        if (!control) {
            escaped += c;
            continue;
        }
        switch (unit) {
        case u'\n':
            escaped += QLatin1String("\\n");
            break;
        case u'\r':
            escaped += QLatin1String("\\r");
            break;
        case u'\t':
            escaped += QLatin1String("\\t");
            break;
        default:
            escaped += (unit < 0x80 ? QLatin1String("\\x") : QLatin1String("\\u00"))
                + QString::number(unit, 16).rightJustified(2, QLatin1Char('0'));
        }
    }
    return escaped;
}

QByteArray logLine(QtMsgType type, const QString &message, bool journal)
{
    const QByteArray text = escapeControlCharacters(message).toUtf8();
    QByteArray line;
    // Leaves room for the three-byte "<N>" prefix and the newline on top of the text.
    line.reserve(text.size() + 5);
    if (journal) {
        line += '<';
        line += char('0' + journalPriority(type));
        line += '>';
    }
    line += text;
    line += '\n';
    return line;
}

void handler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // One write per line keeps lines from two threads from interleaving.
    const QByteArray line = logLine(type, message, g_journal);
    ssize_t unused = ::write(STDERR_FILENO, line.constData(), size_t(line.size()));
    (void)unused;
    // The fatal message is written before the abort, so it still reaches the log.
    if (type == QtFatalMsg)
        std::abort();
}

} // namespace

bool stderrIsJournal()
{
    // JOURNAL_STREAM holds the journal stream's device and inode as "DEV:INODE" in decimal. The
    // check passes only while standard error is still that stream, so a process whose standard
    // error was redirected elsewhere writes plain lines.
    const QByteArray stream = qgetenv("JOURNAL_STREAM");
    if (stream.isEmpty())
        return false;
    struct stat st {};
    if (::fstat(STDERR_FILENO, &st) != 0)
        return false;
    const QByteArray expected = QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino));
    return stream == expected;
}

void installSystemLogHandler()
{
    g_journal = stderrIsJournal();
    qInstallMessageHandler(handler);
}

} // namespace KCLog
