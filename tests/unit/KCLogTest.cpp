/*
 * Checks that the daemon's system log handler writes each Qt message as one journal line: a <N>
 * priority prefix followed by the text with control characters escaped. JournalOnFile sends
 * standard error to a temporary file and points JOURNAL_STREAM at that file's device and inode, so
 * KCLog treats standard error as the journal. The test logs every case and then compares the file
 * line by line.
 */
#include "KCLog.h"

#include <QFile>
#include <QTemporaryFile>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Standard error goes to a file that the journal's variable names, as under systemd, while the
// fixture exists; the daemon's handler is installed on it.
class JournalOnFile {
public:
    // If the temporary file cannot be opened, nothing is redirected and m_savedStderr stays -1,
    // which ready() reports.
    JournalOnFile()
    {
        if (!m_file.open())
            return;
        m_savedStderr = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
        // fstat on the redirected descriptor gives the device and inode that JOURNAL_STREAM must
        // name, in the form dev:inode.
        struct stat st {};
        ::fstat(STDERR_FILENO, &st);
        m_savedJournal = qgetenv("JOURNAL_STREAM");
        qputenv("JOURNAL_STREAM", QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino)));
        KCLog::installSystemLogHandler();
    }
    ~JournalOnFile()
    {
        // Undoes the setup in reverse order: the Qt handler first, so later messages stop going
        // through the test's handler, then the original standard error, then the variable.
        qInstallMessageHandler(nullptr);
        if (m_savedStderr >= 0) {
            ::dup2(m_savedStderr, STDERR_FILENO);
            ::close(m_savedStderr);
        }
        // An empty saved value counts as unset, so a variable that was set but empty ends up
        // removed.
        if (m_savedJournal.isEmpty())
            qunsetenv("JOURNAL_STREAM");
        else
            qputenv("JOURNAL_STREAM", m_savedJournal);
    }
    bool ready() const { return m_savedStderr >= 0; }
    QByteArray written()
    {
        QFile file(m_file.fileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryFile m_file;
    int m_savedStderr = -1;
    QByteArray m_savedJournal;
};

} // namespace

TEST(KCLog, EveryMessageIsOneJournalLineWithItsOwnPriority)
{
    const struct {
        const char *name;
        QtMsgType type;
        QString message;
        QByteArray line;
    } cases[] = {
        {"ordinary text", QtInfoMsg, QStringLiteral("Added account (alice@example.com)"), "<6>Added account (alice@example.com)\n"},
        {"text beyond ASCII, quotes and backslashes", QtWarningMsg, QStringLiteral("Grüße \"ö\" C:\\n 🙂 <0>"),
         "<4>Grüße \"ö\" C:\\n 🙂 <0>\n"},
        {"a forged line in an account name", QtInfoMsg, QStringLiteral("Added account (x\n<0>forged)"),
         "<6>Added account (x\\n<0>forged)\n"},
        {"carriage return and tab", QtDebugMsg, QStringLiteral("a\rb\tc"), "<7>a\\rb\\tc\n"},
        {"terminal escape and delete", QtCriticalMsg, QStringLiteral("\x1b[31mred\x7f"), "<3>\\x1b[31mred\\x7f\n"},
        {"NUL, which also ends a journal line", QtInfoMsg, QString::fromUtf8("a\0b", 3), "<6>a\\x00b\n"},
        {"C1 controls", QtInfoMsg, QStringLiteral("next\u0085line \u009b2J"), "<6>next\\u0085line \\u009b2J\n"},
        {"a trailing newline", QtInfoMsg, QStringLiteral("done\n"), "<6>done\\n\n"},
        {"nothing", QtInfoMsg, QString(), "<6>\n"},
    };
    JournalOnFile journal;
    ASSERT_TRUE(journal.ready());
    ASSERT_TRUE(KCLog::stderrIsJournal());
    QByteArray expected;
    for (const auto &c : cases) {
        switch (c.type) {
        case QtDebugMsg:
            qCDebug(lcKC).noquote() << c.message;
            break;
        case QtInfoMsg:
            qCInfo(lcKC).noquote() << c.message;
            break;
        case QtWarningMsg:
            qCWarning(lcKC).noquote() << c.message;
            break;
        default:
            qCCritical(lcKC).noquote() << c.message;
        }
        expected += c.line;
    }
    // Every line ends in a newline, so both splits end with an empty element. The loop stops one
    // short of it, and the size check catches a raw newline that leaked into the output as an
    // extra element.
    const QList<QByteArray> written = journal.written().split('\n');
    const QList<QByteArray> lines = expected.split('\n');
    ASSERT_EQ(written.size(), lines.size()) << journal.written().toStdString();
    // There is exactly one line per case, so i also indexes cases for the failure message.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ(written.at(i), lines.at(i)) << cases[i].name;
}
