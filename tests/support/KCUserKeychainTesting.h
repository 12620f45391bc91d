#pragma once

#include "KCUserKeychain.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>

// Runs one request of the user's keychain and waits for its answer, which must come later than
// the call and exactly once.
inline KCUserKeychainResult kcAwaitKeychain(const std::function<void(KCUserKeychain::Completion)> &request,
                                            std::chrono::milliseconds deadline = std::chrono::seconds(20))
{
    int answers = 0;
    KCUserKeychainResult result;
    request([&](const KCUserKeychainResult &answer) {
        ++answers;
        result = answer;
    });
    EXPECT_EQ(answers, 0) << "answered from inside the call";
    EXPECT_TRUE(QTest::qWaitFor([&] { return answers > 0; }, int(deadline.count()))) << "no answer";
    QTest::qWait(0);
    EXPECT_EQ(answers, 1);
    return result;
}

inline void PrintTo(KCUserKeychainError error, std::ostream *os)
{
    static const char *const names[] = {"None", "NotFound", "AccessDenied", "NoBackend", "Other"};
    *os << names[int(error)];
}

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
