#include "KCCtlLineReader.h"

#include <QSocketNotifier>

#include <cerrno>
#include <unistd.h>

KCCtlLineReader::KCCtlLineReader(int inputFd, int promptFd, QObject *parent)
    : QObject(parent)
    , _inputFd(inputFd)
    , _promptFd(promptFd)
{
}

KCCtlLineReader::~KCCtlLineReader() = default;

bool KCCtlLineReader::inputIsTerminal() const
{
    return ::isatty(_inputFd) == 1;
}

void KCCtlLineReader::readLine(const QString &prompt, std::function<void(const std::optional<QString> &line)> done)
{
    _done = std::move(done);
    _line.clear();
    if (inputIsTerminal()) {
        const QByteArray text = prompt.toUtf8();
        const ssize_t unused = ::write(_promptFd, text.constData(), size_t(text.size()));
        (void)unused;
    }
    if (!_notifier) {
        _notifier = new QSocketNotifier(_inputFd, QSocketNotifier::Read, this);
        connect(_notifier, &QSocketNotifier::activated, this, &KCCtlLineReader::readAvailable);
    }
    _notifier->setEnabled(true);
}

void KCCtlLineReader::readAvailable()
{
    // One byte at a time, so nothing past this line is taken from the input: the next request,
    // or another program reading the same input, gets the rest.
    char c = 0;
    const ssize_t got = ::read(_inputFd, &c, 1);
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (got <= 0) {
        // A last line without its line end still counts.
        finish(_line.isEmpty() ? std::nullopt : std::optional<QString>(QString::fromUtf8(_line)));
        return;
    }
    if (c == '\n') {
        if (_line.endsWith('\r'))
            _line.chop(1);
        finish(QString::fromUtf8(_line));
        return;
    }
    if (_line.size() < MaxLineBytes)
        _line.append(c);
}

void KCCtlLineReader::finish(const std::optional<QString> &line)
{
    _notifier->setEnabled(false);
    _line.clear();
    if (_done)
        std::exchange(_done, nullptr)(line);
}
