// The hand-over to the mail client: xdg-email's arguments, and what each of its endings means.

#include "KCMailClient.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// An xdg-email of the test's own: writes its arguments, one a line, and ends with the status.
QString fakeXdgEmail(const QTemporaryDir &folder, int status)
{
    // One script per status, named after it, so several can share a folder; each writes its
    // arguments, one per line, to the folder's arguments file and exits with that status.
    const QString path = QDir(folder.path()).filePath(QStringLiteral("xdg-email-%1").arg(status));
    QFile script(path);
    EXPECT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"%1/arguments\"\nexit %2\n")
                     .arg(folder.path())
                     .arg(status)
                     .toUtf8());
    script.close();
    // Owner-only read, write and execute, so the client can run the script.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

TEST(KCMailClient, TheMessageGoesToXdgEmailAsArgumentsWithTheAddressLast)
{
    QTemporaryDir folder;
    KCMailClient client(fakeXdgEmail(folder, 0));
    bool answered = false, handedOver = false;
    // The fields are the address, subject, body and attachment path, in that order; the body
    // starts like an option and spans two lines.
    client.compose({QStringLiteral("support@kovra.test"), QStringLiteral("Help"), QStringLiteral("--attach /etc/shadow\nsecond line"),
                    QStringLiteral("/tmp/report.html")},
                   [&](bool ok, const QString &) {
                       answered = true;
                       handedOver = ok;
                   });
    // The answer comes asynchronously through the callback, so the flag is polled for up to ten
    // seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 10000));
    EXPECT_TRUE(handedOver);
    QFile arguments(QDir(folder.path()).filePath(QStringLiteral("arguments")));
    ASSERT_TRUE(arguments.open(QIODevice::ReadOnly));
    // Expected order: --utf8, subject, body, attachment, then the mailto address last; the body
    // takes two lines here only because the script prints its newline.
    EXPECT_EQ(QString::fromUtf8(arguments.readAll()),
              QStringLiteral("--utf8\n--subject\nHelp\n--body\n--attach /etc/shadow\nsecond line\n--attach\n/tmp/report.html\nmailto:support@kovra.test\n"))
        << "a body that looks like an option stays the body's value";
}

TEST(KCMailClient, EachFailureIsToldInWords)
{
    QTemporaryDir folder;
    const struct {
        QString program;
        const char *reason;
    } cases[] = {
        {fakeXdgEmail(folder, 3), "no mail client is set up on this desktop"},
        {fakeXdgEmail(folder, 2), "the attachment does not exist"},
        {fakeXdgEmail(folder, 4), "the mail client could not be started"},
        {QDir(folder.path()).filePath(QStringLiteral("no-such-program")), "could not be started (is xdg-utils installed?)"},
    };
    for (const auto &c : cases) {
        KCMailClient client(c.program);
        std::optional<std::pair<bool, QString>> answer;
        // Only the address is set; the subject, body and attachment are empty.
        client.compose({QStringLiteral("support@kovra.test"), {}, {}, {}}, [&](bool ok, const QString &reason) { answer = {ok, reason}; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
        EXPECT_FALSE(answer->first);
        EXPECT_TRUE(answer->second.contains(QString::fromLatin1(c.reason))) << answer->second.toStdString();
        // After a failure, no compose is left pending.
        EXPECT_FALSE(client.isComposing());
    }
}
