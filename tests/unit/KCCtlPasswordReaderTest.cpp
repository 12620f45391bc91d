// kovractl reads a password from standard input's first line, or from the terminal without echo.

#include "KCCtlPasswordReader.h"

#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// The reader's answer for standard input holding these bytes.
std::variant<QString, KCCtlFailure> readFrom(const QByteArray &input)
{
    // The data is written and flushed, then opened again by path. The new read-only descriptor
    // starts at offset 0, while the temporary file's own position is at the end of what was
    // written.
    QTemporaryFile file;
    EXPECT_TRUE(file.open());
    file.write(input);
    file.flush();
    const int fd = ::open(QFile::encodeName(file.fileName()).constData(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    const auto answer = KCCtlPasswordReader(fd, -1).read(QStringLiteral("Password: "));
    ::close(fd);
    return answer;
}

// Reads from the terminal's other end until the text arrived; what came, at the deadline too.
QByteArray readUntil(int fd, const QByteArray &text)
{
    QByteArray seen;
    while (!seen.contains(text)) {
        struct pollfd wait{fd, POLLIN, 0};
        // Each wait lasts at most 30 seconds, so a missing prompt ends the loop and fails the
        // assertions instead of hanging the test.
        if (::poll(&wait, 1, 30000) <= 0)
            break;
        char buffer[256];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        seen.append(buffer, got);
    }
    return seen;
}

} // namespace

// Only the first line counts, without its "\n" or "\r\n", and a last line without an end is taken.
// Bytes are read as UTF-8. Exactly 64 KiB is taken, and one byte more is refused. An empty first
// line is refused even when later lines hold text.
TEST(KCCtlPasswordReader, TakesTheFirstLineOfStandardInput)
{
    const struct {
        QByteArray input;
        const char *password; // none: refused
        const char *error;
    } cases[] = {
        {"secret\n", "secret", nullptr},
        {"pass word \r\nsecond line\n", "pass word ", nullptr},
        {"no line end", "no line end", nullptr},
        {"p\xc3\xa4ss\n", "p\u00e4ss", nullptr},
        {QByteArray(64 * 1024, 'x'), nullptr, nullptr},
        {"", nullptr, "No password on standard input"},
        {"\nsecret\n", nullptr, "No password on standard input"},
        {QByteArray(64 * 1024 + 1, 'x'), nullptr, "The password is longer than 64 KiB."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input.left(20).toStdString());
        const auto answer = readFrom(c.input);
        if (c.error) {
            ASSERT_TRUE(std::holds_alternative<KCCtlFailure>(answer));
            EXPECT_EQ(std::get<KCCtlFailure>(answer).exitStatus, KCCtlExitStatus::Usage);
            EXPECT_TRUE(std::get<KCCtlFailure>(answer).message.contains(QLatin1String(c.error)));
        } else {
            ASSERT_TRUE(std::holds_alternative<QString>(answer)) << std::get<KCCtlFailure>(answer).message.toStdString();
            // A null password means the 64 KiB of 'x' bytes, which no string literal here spells
            // out.
            EXPECT_EQ(std::get<QString>(answer), c.password ? QString::fromUtf8(c.password) : QString(64 * 1024, QLatin1Char('x')));
        }
    }
}

TEST(KCCtlPasswordReader, OnATerminalThePasswordIsNotEchoedAndEchoComesBack)
{
    int terminal = -1;
    int user = -1;
    // openpty gives the controlling end in user and the terminal in terminal; the reader gets the
    // terminal side for both of its descriptors.
    ASSERT_EQ(::openpty(&user, &terminal, nullptr, nullptr, nullptr), 0);
    const KCCtlPasswordReader reader(terminal, terminal);
    ASSERT_TRUE(reader.inputIsTerminal());

    std::variant<QString, KCCtlFailure> answer;
    // read blocks until a line arrives, so it runs on its own thread while this thread acts as the
    // user on the other end.
    std::thread reading([&] { answer = reader.read(QStringLiteral("Password for alice@example.com: ")); });
    // The user types once the prompt shows.
    const QByteArray prompt = readUntil(user, "Password for alice@example.com: ");
    ASSERT_TRUE(prompt.contains("Password for alice@example.com: "));
    // Seven bytes: the password and its newline.
    ASSERT_EQ(::write(user, "s3cret\n", 7), 7);
    reading.join();

    ASSERT_TRUE(std::holds_alternative<QString>(answer));
    EXPECT_EQ(std::get<QString>(answer), QStringLiteral("s3cret"));
    // Only the line end shows, never the password.
    const QByteArray shown = readUntil(user, "\n");
    EXPECT_FALSE((prompt + shown).contains("s3cret")) << (prompt + shown).toStdString();
    struct termios after;
    ASSERT_EQ(::tcgetattr(terminal, &after), 0);
    // Echo must be on again once read returns.
    EXPECT_TRUE(after.c_lflag & ECHO);
    ::close(user);
    ::close(terminal);
}
