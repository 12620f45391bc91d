#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

// What every fuzz target shares: the application object the code under test needs, quiet
// logging, a reader that takes the input apart, a scratch folder and the check that turns a
// broken invariant into a finding.
namespace KCFuzz {

// Makes the QCoreApplication (once) and routes Qt's messages away: a target that logs every
// input would spend its time writing. Set KC_FUZZ_LOG=1 to see them while reproducing a finding.
void initialize();

// Prints what broke and aborts, which the fuzzer records as a finding together with its input.
[[noreturn]] void fail(const char *file, int line, const char *condition, const QString &detail);

// A folder of this process's own, on a RAM disk where there is one, removed when it ends.
QString scratchDirectory();
// Deletes everything in the folder, which stays.
void emptyDirectory(const QString &path);
// The file's bytes, or empty when it cannot be read.
QByteArray contentOf(const QString &path);
// The names of the copies of `fileName` kept aside in the folder as damaged.
QStringList damagedCopies(const QString &folder, const QString &fileName);

// Reads the input from the front. Reading past the end yields zeros (and empty byte arrays), so
// every input means something; atEnd() says when it is used up.
class Input {
public:
    Input(const uint8_t *data, size_t size)
        : m_data(data)
        , m_size(size)
    {
    }

    bool atEnd() const { return m_at >= m_size; }
    size_t remaining() const { return atEnd() ? 0 : m_size - m_at; }

    uint8_t u8();
    uint16_t u16(); // big-endian, as on the wire
    uint32_t u32();
    uint64_t u64();
    // Up to `count` bytes, fewer when the input ends first.
    QByteArray bytes(size_t count);
    // A length-prefixed (u8) run of bytes.
    QByteArray shortBytes() { return bytes(u8()); }
    // Everything not read yet.
    QByteArray rest() { return bytes(remaining()); }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_at = 0;
};

} // namespace KCFuzz

// Checks an invariant of the code under test; a broken one is a finding.
#define KC_FUZZ_CHECK(condition, detail)                                                                               \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            KCFuzz::fail(__FILE__, __LINE__, #condition, (detail));                                                    \
    } while (0)
