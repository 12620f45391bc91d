// Runs a fuzz target over files and folders of inputs, the way libFuzzer runs one input: a
// buffer of exactly the file's size, no terminator after it. Builds without libFuzzer replay
// the committed corpora with it, so every build checks every input found so far.

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) __attribute__((weak));

namespace {

QStringList inputsIn(const QString &path)
{
    if (!QFileInfo(path).isDir())
        return {path};
    QStringList files;
    QDirIterator it(path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    files.sort();
    return files;
}

bool replay(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s: %s\n", qPrintable(path), qPrintable(file.errorString()));
        return false;
    }
    const QByteArray content = file.readAll();
    // A heap block of the exact size, so a read past the end is a read past the allocation.
    const auto size = size_t(content.size());
    const std::unique_ptr<uint8_t[]> buffer(new uint8_t[size ? size : 1]);
    std::copy(content.cbegin(), content.cend(), buffer.get());
    std::fprintf(stderr, "replaying %s (%zu bytes)\n", qPrintable(path), size);
    LLVMFuzzerTestOneInput(buffer.get(), size);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE_OR_FOLDER...\n", argv[0]);
        return 2;
    }
    QStringList inputs;
    for (int i = 1; i < argc; ++i)
        inputs += inputsIn(QFile::decodeName(argv[i]));
    if (inputs.isEmpty()) {
        std::fprintf(stderr, "no inputs found\n");
        return 1;
    }
    bool allRead = true;
    for (const QString &input : std::as_const(inputs))
        allRead = replay(input) && allRead;
    std::fprintf(stderr, "replayed %lld inputs\n", static_cast<long long>(inputs.size()));
    return allRead ? 0 : 1;
}
