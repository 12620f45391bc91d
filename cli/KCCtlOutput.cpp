/*
 * Writes UTF-8 text to the two streams it is given and flushes after each write. A result is true
 * only when the write and the flush both succeed.
 */
#include "KCCtlOutput.h"

#include "KCCtlJson.h"

KCCtlOutput::KCCtlOutput(FILE *out, FILE *err)
    : _out(out)
    , _err(err)
{
}

bool KCCtlOutput::write(FILE *stream, const QByteArray &bytes)
{
    const bool written = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) == size_t(bytes.size());
    // The flush runs even after a short write.
    return std::fflush(stream) == 0 && written;
}

bool KCCtlOutput::line(const QString &text)
{
    return write(_out, text.toUtf8() + '\n');
}

bool KCCtlOutput::text(const QString &text)
{
    return write(_out, text.toUtf8());
}

bool KCCtlOutput::json(const QJsonObject &object)
{
    return write(_out, KCCtlJson::line(object));
}

void KCCtlOutput::error(const QString &text)
{
    // The result is ignored; there is nowhere left to report it.
    write(_err, text.toUtf8() + '\n');
}
