/*
 * Holds a single process-wide log state behind a mutex: an optional spdlog daily-rotating file
 * logger, its folder, and whether lines also go to standard error. setUp rebuilds that state and
 * tearDown drops the logger. write formats each line as "function(line) message" and sends it to
 * the file, standard error or both. files and contentWithMaxSize flush the logger and read the
 * rotated files back from the folder.
 */
#include "KCAppLog.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <spdlog/sinks/daily_file_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>

namespace {

// The most dated files the sink keeps.
constexpr uint16_t KeptFiles = 7;
const QString BaseName = QStringLiteral("kovra-connect");

struct State {
    std::mutex mutex;
    std::shared_ptr<spdlog::logger> file;
    QString directory;
    bool toStandardError = true;
};

State &state()
{
    // A function-local static, built on first use; C++ makes its initialisation thread-safe.
    static State instance;
    return instance;
}

void writeStandardError(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
}

} // namespace

namespace KCAppLog {

QString defaultDirectory()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // An empty or relative XDG_STATE_HOME is ignored and the home fallback used.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/kovra-connect");
}

void setUp(const Options &options)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    // The old logger goes first, so any failure below leaves none and write falls back to standard
    // error.
    s.file.reset();
    s.toStandardError = options.toStandardError;
    s.directory = options.directory.isEmpty() ? defaultDirectory() : options.directory;
    if (!QDir().mkpath(s.directory)) {
        writeStandardError(QStringLiteral("Cannot create the log folder %1; logging to standard error only").arg(s.directory));
        return;
    }
    // Owner-only access, 0700.
    QFile::setPermissions(s.directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    try {
        const std::string path = QDir(s.directory).filePath(BaseName + QStringLiteral(".log")).toStdString();
        // Rotates at 00:00, appends rather than truncates, and keeps KeptFiles files; the sink
        // adds the date to each name.
        auto sink = std::make_shared<spdlog::sinks::daily_file_sink_mt>(path, 0, 0, false, KeptFiles);
        s.file = std::make_shared<spdlog::logger>("kovra-connect", std::move(sink));
        s.file->set_pattern("%Y-%m-%d %H:%M:%S.%e %v");
        s.file->set_level(spdlog::level::trace);
        // Every message is logged and flushed at once.
        s.file->flush_on(spdlog::level::trace);
    } catch (const spdlog::spdlog_ex &error) {
        writeStandardError(QStringLiteral("Cannot open the log in %1: %2").arg(s.directory, QString::fromLocal8Bit(error.what())));
    }
}

void tearDown()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.file.reset();
}

QString functionName(const char *prettyFunction)
{
    // "void HelperToolClient::setAutoMode()" is cut at '(' and before the last space, giving
    // "HelperToolClient::setAutoMode"; "QString *Foo::bar(int)" also loses the leading '*'.
    QString name = QString::fromLatin1(prettyFunction);
    const qsizetype parenthesis = name.indexOf(QLatin1Char('('));
    if (parenthesis >= 0)
        name.truncate(parenthesis);
    const qsizetype space = name.lastIndexOf(QLatin1Char(' '));
    if (space >= 0)
        name.remove(0, space + 1);
    while (name.startsWith(QLatin1Char('*')) || name.startsWith(QLatin1Char('&')))
        name.remove(0, 1);
    return name;
}

void write(const char *function, int line, const QString &message)
{
    const QString text = QStringLiteral("%1(%2) %3").arg(functionName(function), QString::number(line), message);
    State &s = state();
    std::lock_guard lock(s.mutex);
    if (s.file)
        s.file->info(text.toStdString());
    // Standard error also takes the line when there is no file, before setUp or after it failed.
    if (s.toStandardError || !s.file)
        writeStandardError(text);
}

QStringList files()
{
    State &s = state();
    QString directory;
    {
        std::lock_guard lock(s.mutex);
        // Flushed so the files read below hold every line written so far.
        if (s.file)
            s.file->flush();
        // Before setUp the default folder is used.
        directory = s.directory.isEmpty() ? defaultDirectory() : s.directory;
    }
    QStringList paths;
    // The date in each name ("kovra-connect_YYYY-MM-DD.log") sorts them oldest first.
    const QStringList names = QDir(directory).entryList({BaseName + QStringLiteral("_*.log")}, QDir::Files, QDir::Name);
    for (const QString &name : names)
        paths.append(QDir(directory).filePath(name));
    return paths;
}

QString contentWithMaxSize(qint64 maxSize)
{
    // Newest file first, reading no more of each than could still be kept: a week of logs need
    // not be read to give the last few thousand characters.
    const QStringList paths = files();
    // Four bytes per character: maxSize 1000 reads at most 4000 bytes; a negative maxSize reads
    // everything.
    const qint64 byteBudget = maxSize < 0 ? -1 : maxSize * 4; // a character is at most 4 UTF-8 bytes
    QByteArray tail;
    for (auto it = paths.crbegin(); it != paths.crend(); ++it) {
        if (byteBudget >= 0 && tail.size() >= byteBudget)
            break;
        QFile file(*it);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Only the end of each file is read: with a 4000-byte budget and 3000 bytes already kept,
        // at most the last 1000 bytes of the next older file.
        const qint64 wanted = byteBudget < 0 ? file.size() : std::min(file.size(), byteBudget - tail.size());
        file.seek(file.size() - wanted);
        tail.prepend(file.read(wanted));
    }
    QString content = QString::fromUtf8(tail);
    // Counts QString characters; the newest maxSize are kept.
    if (maxSize >= 0 && content.size() > maxSize)
        content = content.right(maxSize);
    return content;
}

} // namespace KCAppLog
