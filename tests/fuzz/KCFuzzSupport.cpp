/*
 * Implements the shared fuzz helpers: one QCoreApplication per process with all Qt messages but
 * fatal ones dropped, a failure path that prints and aborts, a per-process scratch folder that
 * targets reuse and empty for each input, and file and damaged-copy lookups. The Input reader
 * builds each wider big-endian read from two narrower ones, so every read ends in u8, which yields
 * zero once the input is used up.
 */
#include "KCFuzzSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace KCFuzz {
namespace {

void quietHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Only fatal messages get through, printed then aborted, so a Qt fatal error still ends the
    // run as a finding.
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        std::abort();
    }
}

} // namespace

void initialize()
{
    if (QCoreApplication::instance())
        return;
    // Static because QCoreApplication keeps references to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "kc-fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    if (qEnvironmentVariableIsEmpty("KC_FUZZ_LOG"))
        qInstallMessageHandler(quietHandler);
}

void fail(const char *file, int line, const char *condition, const QString &detail)
{
    std::fprintf(stderr, "\nINVARIANT BROKEN at %s:%d: %s\n  %s\n", file, line, condition, qPrintable(detail));
    std::fflush(stderr);
    std::abort();
}

QString scratchDirectory()
{
    static std::unique_ptr<QTemporaryDir> directory = [] {
        const QString ramDisk = QStringLiteral("/dev/shm");
        const QString parent = QFileInfo(ramDisk).isWritable() ? ramDisk : QDir::tempPath();
        auto made = std::make_unique<QTemporaryDir>(parent + QStringLiteral("/kc-fuzz-XXXXXX"));
        if (!made->isValid())
            fail(__FILE__, __LINE__, "scratch directory", made->errorString());
        return made;
    }();
    return directory->path();
}

void emptyDirectory(const QString &path)
{
    QDir directory(path);
    const QFileInfoList entries = directory.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        // A symbolic link to a folder is removed as a link, so emptying never reaches into its
        // target.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            directory.remove(entry.fileName());
    }
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList damagedCopies(const QString &folder, const QString &fileName)
{
    return QDir(folder).entryList({fileName + QStringLiteral(".damaged-*")}, QDir::Files | QDir::Hidden);
}

uint8_t Input::u8()
{
    return atEnd() ? 0 : m_data[m_at++];
}

uint16_t Input::u16()
{
    const uint16_t high = u8();
    // Bytes 0x12 0x34 give 0x1234; with only 0x12 left, the missing low byte reads as zero, giving
    // 0x1200.
    return uint16_t(high << 8 | u8());
}

uint32_t Input::u32()
{
    const uint32_t high = u16();
    return high << 16 | u16();
}

uint64_t Input::u64()
{
    const uint64_t high = u32();
    return high << 32 | u32();
}

QByteArray Input::bytes(size_t count)
{
    // Clamping keeps an oversized count, such as a length read from the input, from reading past
    // the buffer.
    const size_t taken = std::min(count, remaining());
    QByteArray result(reinterpret_cast<const char *>(m_data + m_at), qsizetype(taken));
    m_at += taken;
    return result;
}

} // namespace KCFuzz
