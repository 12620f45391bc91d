#pragma once

#include <QJsonObject>
#include <QString>

#include <cstdio>

// Where kovractl writes: results to standard output, what went wrong to standard error. Every
// line goes out at once, so a reader of "watch" sees each event as it comes.
class KCCtlOutput {
public:
    explicit KCCtlOutput(FILE *out = stdout, FILE *err = stderr);

    // False when the line could not be written (the reader went away).
    bool line(const QString &text);
    // Text that brings its own line ends.
    bool text(const QString &text);
    bool json(const QJsonObject &object);
    void error(const QString &text);

private:
    bool write(FILE *stream, const QByteArray &bytes);

    FILE *_out;
    FILE *_err;
};
