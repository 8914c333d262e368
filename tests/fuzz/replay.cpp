// The main of a fuzz target outside libFuzzer: feeds every file named on the
// command line, or found in a folder named there, to LLVMFuzzerTestOneInput
// once. A failed property aborts, which fails the test. Folders that do not
// exist are skipped (a target may have no regression inputs yet), but at
// least one input must be found.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdio>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace {

bool feed(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return false;
    }
    const QByteArray bytes = f.readAll();
    std::fprintf(stderr, "input %s (%lld bytes)\n", qPrintable(path), static_cast<long long>(bytes.size()));
    // A copy of exactly the input's size, so that reads past its end are seen
    // by the address sanitizer.
    std::vector<uint8_t> copy(bytes.begin(), bytes.end());
    LLVMFuzzerTestOneInput(copy.data(), copy.size());
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    int inputs = 0;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QFile::decodeName(argv[i]);
        const QFileInfo info(arg);
        if (info.isDir()) {
            const QFileInfoList files =
                QDir(arg).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
            for (const QFileInfo &file : files) {
                if (file.fileName().startsWith(QLatin1Char('.')))
                    continue; // .gitkeep and the like
                if (!feed(file.filePath()))
                    return 1;
                ++inputs;
            }
        } else if (info.exists()) {
            if (!feed(arg))
                return 1;
            ++inputs;
        }
    }
    std::fprintf(stderr, "%d inputs, every property held\n", inputs);
    return inputs > 0 ? 0 : 1;
}
