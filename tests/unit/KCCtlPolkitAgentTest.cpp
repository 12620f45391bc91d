// kovractl's text authentication agent: started with a descriptor to close once it registered,
// waited for, and stopped. Stand-in agents are small shell scripts.

#include "KCCtlPolkitAgent.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace {

class KCCtlPolkitAgentTest : public ::testing::Test {
protected:
    // A stand-in agent that records its arguments and process id, then runs the script's body.
    QString agent(const QByteArray &body)
    {
        const QString path = QDir(folder.path()).filePath(QStringLiteral("agent"));
        QFile script(path);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho \"$@\" > " + QFile::encodeName(file(QStringLiteral("arguments"))) + "\necho $$ > "
                     + QFile::encodeName(file(QStringLiteral("pid"))) + "\n" + body + "\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }
    QString file(const QString &name) const { return QDir(folder.path()).filePath(name); }
    QString read(const QString &name) const
    {
        QFile recorded(file(name));
        return recorded.open(QIODevice::ReadOnly) ? QString::fromUtf8(recorded.readAll()).trimmed() : QString();
    }
    bool alive(const QString &pid) const { return ::kill(pid_t(pid.toInt()), 0) == 0; }

    QTemporaryDir folder;
};

} // namespace

TEST_F(KCCtlPolkitAgentTest, WaitsUntilTheAgentClosesTheDescriptorAndStopsItAfterwards)
{
    // As pkttyagent does once registered: close the descriptor it was given, then keep running.
    KCCtlPolkitAgent running(agent("eval \"exec $2>&-\"\nexec sleep 300"));
    ASSERT_TRUE(running.start(std::chrono::seconds(30)));
    const QStringList arguments = read(QStringLiteral("arguments")).split(QLatin1Char(' '));
    ASSERT_EQ(arguments.size(), 3);
    EXPECT_EQ(arguments.at(0), QStringLiteral("--notify-fd"));
    EXPECT_EQ(arguments.at(2), QStringLiteral("--fallback"));
    const QString pid = read(QStringLiteral("pid"));
    EXPECT_TRUE(alive(pid));
    running.stop();
    EXPECT_FALSE(alive(pid));
}

TEST_F(KCCtlPolkitAgentTest, AnAgentThatNeverRegistersIsStoppedAndAMissingOneIsNoAgent)
{
    KCCtlPolkitAgent silent(agent("exec sleep 300"));
    EXPECT_FALSE(silent.start(std::chrono::seconds(2)));
    const QString pid = read(QStringLiteral("pid"));
    ASSERT_FALSE(pid.isEmpty());
    EXPECT_FALSE(alive(pid));

    KCCtlPolkitAgent missing(file(QStringLiteral("no-such-agent")));
    EXPECT_FALSE(missing.start(std::chrono::seconds(30)));
}
