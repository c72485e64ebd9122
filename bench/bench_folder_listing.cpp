// A folder category over a large folder: the first 50 of 100,000 entries,
// next to Qt's own sorted listing of the same folder. The folder is made
// once, in a fresh folder in KESTRAVA_BENCH_DIR or else in the working
// directory: /tmp is often tmpfs, whose directories behave like no disk's.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QDir>
#include <QString>

#include "FolderListing.h"

namespace {

constexpr int kFiles = 100000;
constexpr int kFolders = 8;
constexpr int kShown = 50;

QString g_folder;

// Names as a user's folder has them: numbered runs of a few kinds, mixed
// case, so that most comparisons read past a common start into the number.
bool FillLargeFolder(const std::filesystem::path &folder)
{
    static const char *const stems[] = {"IMG_%d.jpg", "Report %d.pdf", "notes-%d.txt", "Track%d.ogg",
                                        "scan%05d.png"};
    std::error_code ec;
    for (int i = 0; i < kFolders && !ec; ++i)
        std::filesystem::create_directory(folder / ("Folder " + std::to_string(i + 1)), ec);
    char name[64];
    for (int i = 0; i < kFiles && !ec; ++i) {
        std::snprintf(name, sizeof name, stems[i % 5], i / 5 + 1);
        const int fd = ::open((folder / name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        ::close(fd);
    }
    return !ec;
}

void BM_ListFolderFirst50(benchmark::State &state)
{
    for (auto _ : state) {
        const FolderListing listing = ListFolder(g_folder, kShown);
        if (listing.shown.size() != kShown || listing.more != kFiles + kFolders - kShown) {
            state.SkipWithError("the listing is not the folder made");
            break;
        }
        benchmark::DoNotOptimize(listing.shown.data());
    }
}

// The anchor: every entry, sorted by name, as Qt lists a folder.
void BM_QDirEntryList(benchmark::State &state)
{
    for (auto _ : state) {
        const QStringList names =
            QDir(g_folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
        if (names.size() != kFiles + kFolders) {
            state.SkipWithError("QDir lists another folder");
            break;
        }
        benchmark::DoNotOptimize(names.constData());
    }
}

BENCHMARK(BM_ListFolderFirst50)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QDirEntryList)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    // A folder of our own, removed at the end: beside the caller's files in
    // KESTRAVA_BENCH_DIR, or a fresh one in the working directory.
    std::string templ = "kestrava-folder.XXXXXX";
    if (const char *env = std::getenv("KESTRAVA_BENCH_DIR"); env && *env)
        templ = (std::filesystem::path(env) / templ).string();
    else
        templ = (std::filesystem::current_path() / templ).string();
    if (!::mkdtemp(templ.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path made = templ;
    const bool ok = FillLargeFolder(made);
    if (ok) {
        g_folder = QString::fromStdString(made.string());
        benchmark::AddCustomContext("folder", made.string());
        benchmark::RunSpecifiedBenchmarks();
    } else {
        std::perror(made.c_str());
    }
    benchmark::Shutdown();

    std::error_code ec;
    std::filesystem::remove_all(made, ec);
    return ok ? 0 : 1;
}
