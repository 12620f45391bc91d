#pragma once

#include "KCCtlFailure.h"

#include <QString>

#include <variant>

// Reads an account's password, never from the command line: from the terminal with echo off
// when standard input is one (the prompt goes to standard error), else the first line of
// standard input, so "kovractl add-account NAME < file" and pipes work. The line end is not
// part of the password; an empty password or one over 64 KiB is refused.
class KCCtlPasswordReader {
public:
    static constexpr qsizetype MaxPasswordBytes = 64 * 1024;

    explicit KCCtlPasswordReader(int inputFd = 0, int promptFd = 2);

    bool inputIsTerminal() const;
    std::variant<QString, KCCtlFailure> read(const QString &prompt) const;

private:
    std::variant<QByteArray, KCCtlFailure> readLine() const;

    int _inputFd;
    int _promptFd;
};
