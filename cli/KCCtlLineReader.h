#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QSocketNotifier;

// Reads one line at a time from standard input without blocking the event loop: after a prompt
// on standard error when the input is a terminal, or the next line of a pipe or file. Each
// request gets the line without its end, or none at the end of the input.
class KCCtlLineReader final : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype MaxLineBytes = 4096;

    explicit KCCtlLineReader(int inputFd = 0, int promptFd = 2, QObject *parent = nullptr);
    ~KCCtlLineReader() override;

    bool inputIsTerminal() const;
    // Only one read at a time; the prompt is shown only on a terminal.
    void readLine(const QString &prompt, std::function<void(const std::optional<QString> &line)> done);

private:
    void readAvailable();
    void finish(const std::optional<QString> &line);

    int _inputFd;
    int _promptFd;
    QSocketNotifier *_notifier = nullptr;
    QByteArray _line;
    std::function<void(const std::optional<QString> &)> _done;
};
