/*
 * Runs xdg-email as a child process. arguments turns a Message into its command line, and compose
 * starts the process and answers once through the Done callback. The m_running flag is set when
 * compose starts, and cleared either when the process fails to start or when it finishes, so only
 * one hand-over runs at a time.
 */
#include "KCMailClient.h"

#include <QProcess>

namespace {

// xdg-email's exit statuses (xdg-utils), in words.
QString exitReason(int code)
{
    // Codes 1 to 5 get a sentence of their own; any other non-zero code is reported with its
    // number.
    switch (code) {
    case 1: return QStringLiteral("the mail client was given something it did not understand");
    case 2: return QStringLiteral("the attachment does not exist");
    case 3: return QStringLiteral("no mail client is set up on this desktop");
    case 4: return QStringLiteral("the mail client could not be started");
    case 5: return QStringLiteral("the attachment could not be read");
    default: return QStringLiteral("the mail client ended with status %1").arg(code);
    }
}

} // namespace

KCMailClient::KCMailClient(QString program, QObject *parent)
    : QObject(parent)
    , m_program(std::move(program))
{
}

QStringList KCMailClient::arguments(const Message &message)
{
    // Empty fields add no option at all. A message with only a subject gives "--utf8",
    // "--subject", the subject, and then the mailto argument.
    QStringList arguments{QStringLiteral("--utf8")};
    if (!message.subject.isEmpty())
        arguments << QStringLiteral("--subject") << message.subject;
    if (!message.body.isEmpty())
        arguments << QStringLiteral("--body") << message.body;
    if (!message.attachment.isEmpty())
        arguments << QStringLiteral("--attach") << message.attachment;
    // Given last and as one argument: an address is never read as an option of xdg-email's.
    arguments << QStringLiteral("mailto:%1").arg(message.to);
    return arguments;
}

void KCMailClient::compose(const Message &message, Done done)
{
    // A second compose while one runs is answered at once, synchronously, and leaves the running
    // one untouched.
    if (m_running) {
        done(false, QStringLiteral("a message is already being handed to the mail client"));
        return;
    }
    m_running = true;
    // The process is a child of this object, and each finishing handler deletes it later, so it
    // does not outlive the hand-over.
    auto *process = new QProcess(this);
    process->setProgram(m_program);
    process->setArguments(arguments(message));
    // Standard input is the null device, so xdg-email never waits on input; stderr is forwarded to
    // this program's stderr.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(process, &QProcess::errorOccurred, this, [this, process, done](QProcess::ProcessError error) {
        // Only FailedToStart is answered here, because Qt emits finished for a started process
        // that crashes but not for one that never started, so each path answers once.
        if (error != QProcess::FailedToStart)
            return;
        m_running = false;
        process->deleteLater();
        done(false, QStringLiteral("%1 could not be started (is xdg-utils installed?)").arg(m_program));
    });
    connect(process, &QProcess::finished, this, [this, process, done](int exitCode, QProcess::ExitStatus status) {
        m_running = false;
        process->deleteLater();
        // A crash is reported as such; a normal exit is judged by its code, where 0 alone means
        // the hand-over worked.
        if (status != QProcess::NormalExit)
            done(false, QStringLiteral("%1 crashed").arg(m_program));
        else if (exitCode != 0)
            done(false, exitReason(exitCode));
        else
            done(true, QString());
    });
    process->start();
}
