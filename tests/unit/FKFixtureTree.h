#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A file-system tree of a test's own, standing in for / with the parts of /proc and /sys a test
// lays out.
class FKFixtureTree {
public:
    QString root() const { return m_dir.path(); }
    QString path(const QString &relative) const { return QDir(m_dir.path()).filePath(relative); }

    void write(const QString &relative, const QByteArray &contents) const
    {
        QDir().mkpath(QFileInfo(path(relative)).path());
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << relative.toStdString();
        file.write(contents);
    }
    void mkdir(const QString &relative) const { QDir().mkpath(path(relative)); }

private:
    QTemporaryDir m_dir;
};
