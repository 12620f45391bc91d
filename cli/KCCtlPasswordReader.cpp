/*
 * Reads one password synchronously from an input descriptor. When the input is a terminal, read
 * shows the prompt and an EchoOff turns echo off for that scope; EchoOff also installs handlers
 * for four signals that put the terminal back and then let the signal end the process. readLine
 * takes one byte at a time up to a newline or the end of the input and refuses anything longer
 * than MaxPasswordBytes. The globals are shared between EchoOff and the handler, so only one
 * EchoOff may exist at a time.
 */
#include "KCCtlPasswordReader.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <termios.h>
#include <utility>
#include <vector>
#include <unistd.h>

namespace {

// The terminal as it was before echo went off, for the signal handler to put back: an
// interrupted prompt must not leave the user's terminal silent.
struct termios g_savedTerminal;
// -1 means there is no changed terminal to put back.
volatile sig_atomic_t g_terminalFd = -1;

// Putting back the default handler and raising the signal again lets the process end by that
// signal, as it would have without the prompt.
void restoreTerminalAndDie(int signal)
{
    if (g_terminalFd >= 0)
        ::tcsetattr(g_terminalFd, TCSAFLUSH, &g_savedTerminal);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Echo off for as long as it lives, and back on however the prompt ends.
class EchoOff {
public:
    explicit EchoOff(int fd)
    {
        // When the descriptor is not a terminal, nothing is changed and g_terminalFd stays -1, so
        // the destructor does nothing.
        if (::tcgetattr(fd, &g_savedTerminal) != 0)
            return;
        struct termios silent = g_savedTerminal;
        silent.c_lflag &= ~tcflag_t(ECHO);
        // ECHONL still echoes the newline, so the cursor moves on after Enter although the
        // password stays hidden.
        silent.c_lflag |= ECHONL;
        g_terminalFd = fd;
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            _previous.push_back({signal, ::signal(signal, restoreTerminalAndDie)});
        ::tcsetattr(fd, TCSAFLUSH, &silent);
    }
    ~EchoOff()
    {
        if (g_terminalFd >= 0)
            ::tcsetattr(g_terminalFd, TCSAFLUSH, &g_savedTerminal);
        g_terminalFd = -1;
        for (const auto &[signal, handler] : _previous)
            ::signal(signal, handler);
    }
    EchoOff(const EchoOff &) = delete;
    EchoOff &operator=(const EchoOff &) = delete;

private:
    std::vector<std::pair<int, sighandler_t>> _previous;
};

} // namespace

KCCtlPasswordReader::KCCtlPasswordReader(int inputFd, int promptFd)
    : _inputFd(inputFd)
    , _promptFd(promptFd)
{
}

bool KCCtlPasswordReader::inputIsTerminal() const
{
    return ::isatty(_inputFd) == 1;
}

std::variant<QByteArray, KCCtlFailure> KCCtlPasswordReader::readLine() const
{
    QByteArray line;
    char c = 0;
    for (;;) {
        const ssize_t got = ::read(_inputFd, &c, 1);
        // An interrupted read is tried again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return KCCtlFailure::failed(QStringLiteral("Cannot read the password: %1.").arg(QString::fromLocal8Bit(std::strerror(errno))));
        // End of input and a newline both end the line; input that ends at once gives an empty
        // line.
        if (got == 0 || c == '\n')
            break;
        // Checked before appending: at most MaxPasswordBytes bytes are kept, and one more byte is
        // a usage failure, after the bytes already read have been zeroed.
        if (line.size() >= MaxPasswordBytes) {
            line.fill('\0');
            return KCCtlFailure::usage(QStringLiteral("The password is longer than %1 KiB.").arg(MaxPasswordBytes / 1024));
        }
        line.append(c);
    }
    // A carriage return before the newline, as a CRLF file has, is not part of the password.
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

std::variant<QString, KCCtlFailure> KCCtlPasswordReader::read(const QString &prompt) const
{
    std::variant<QByteArray, KCCtlFailure> line;
    const bool terminal = inputIsTerminal();
    if (terminal) {
        // Echo goes off before the prompt shows, so nothing typed after it is ever echoed.
        const EchoOff echoOff(_inputFd);
        const QByteArray text = prompt.toUtf8();
        const ssize_t unused = ::write(_promptFd, text.constData(), size_t(text.size()));
        (void)unused;
        line = readLine();
    } else {
        line = readLine();
    }
    if (auto *failure = std::get_if<KCCtlFailure>(&line))
        return *failure;
    QByteArray &bytes = std::get<QByteArray>(line);
    // An empty line and input with no line at all both end up here; the message depends on whether
    // the user was typing at a terminal.
    if (bytes.isEmpty()) {
        return KCCtlFailure::usage(terminal ? QStringLiteral("The password is empty: type the account's password.")
                                            : QStringLiteral("No password on standard input: give it as its first line, for example: "
                                                             "kovractl add-account NAME < password-file"));
    }
    const QString password = QString::fromUtf8(bytes);
    // The raw bytes are zeroed once the QString has been made from them.
    bytes.fill('\0');
    return password;
}
