// kovractl sign-in --apple on the command line: taken with sign-in alone, without an address.

#include "KCCtlCommandLine.h"

#include <gtest/gtest.h>

namespace {

// Splits on single spaces and drops empty pieces, so an empty line gives no arguments at all. No
// quoting is understood, so no word can hold a space.
QStringList words(const char *line)
{
    return QString::fromUtf8(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

TEST(KCCtlAppleSignIn, TheOptionGoesWithSignInAndNoAddress)
{
    // Each row holds a command line, whether parsing must give an invocation, and a piece of the
    // expected refusal; says stays null on taken rows and is read only when taken is false.
    const struct {
        const char *line;
        bool taken;
        const char *says;
    } cases[] = {
        {"sign-in --apple", true, nullptr},
        {"--apple sign-in --json", true, nullptr},
        {"sign-in --apple alice@example.com", false, "Sign in with Apple takes no e-mail address"},
        {"sign-out --apple", false, "--apple goes only with sign-in"},
        {"status --apple", false, "--apple goes only with sign-in"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        const auto parsed = KCCtlCommandLine::parse(words(c.line));
        if (c.taken) {
            // The text after << is evaluated only when the assertion fails, that is when parsed
            // holds a KCCtlFailure, so this get cannot throw.
            ASSERT_TRUE(std::holds_alternative<KCCtlInvocation>(parsed)) << std::get<KCCtlFailure>(parsed).message.toStdString();
            EXPECT_EQ(std::get<KCCtlInvocation>(parsed).command, KCCtlInvocation::Command::SignIn);
            EXPECT_TRUE(std::get<KCCtlInvocation>(parsed).apple);
        } else {
            ASSERT_TRUE(std::holds_alternative<KCCtlFailure>(parsed));
            EXPECT_EQ(std::get<KCCtlFailure>(parsed).exitStatus, KCCtlExitStatus::Usage);
            EXPECT_TRUE(std::get<KCCtlFailure>(parsed).message.contains(QString::fromUtf8(c.says))) << std::get<KCCtlFailure>(parsed).message.toStdString();
        }
    }
}
