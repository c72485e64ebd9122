// "Type to find" over the fullest launcher, 20 categories of 50 links: one
// keystroke must cost well under a millisecond, and folding the links, done
// only when they change, a few milliseconds at most.

#include <benchmark/benchmark.h>

#include "LinkSearch.h"

namespace {

std::vector<LinkCandidate> FullLauncherLinks()
{
    static const char *const names[] = {
        "Firefox",    "Terminal", "Text Editor",  "Café Notes", "OpenOffice Writer",
        "Calculator", "Mail",     "Music Player", "Photos",     "Backup Tool"};
    std::vector<LinkCandidate> links;
    for (int c = 0; c < 20; ++c) {
        const QString category = QStringLiteral("Category %1").arg(c + 1);
        for (int r = 0; r < 50; ++r) {
            const QString name = QStringLiteral("%1 %2").arg(QString::fromUtf8(names[(c + r) % 10])).arg(r);
            const QString path = r % 3 ? QStringLiteral("/usr/share/applications/%1-%2.desktop").arg(c).arg(r)
                                       : QStringLiteral("https://www.example.org/pages/%1/%2").arg(c).arg(r);
            links.push_back({name, path, category, (c * 50 + r) % 7, {c, r}});
        }
    }
    return links;
}

// The typed texts: one letter that finds nearly every link, a word, letters
// in order only, and nothing.
const char *const kTyped[] = {"e", "fire", "ofw", "zqx"};

void BM_LinkSearchKeystroke(benchmark::State &state)
{
    LinkSearchIndex index;
    for (const LinkCandidate &link : FullLauncherLinks())
        index.Add(link);
    const QString typed = QString::fromUtf8(kTyped[state.range(0)]);
    state.SetLabel(kTyped[state.range(0)]);
    for (auto _ : state)
        benchmark::DoNotOptimize(index.Find(typed));
}
BENCHMARK(BM_LinkSearchKeystroke)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void BM_LinkSearchIndexFullLauncher(benchmark::State &state)
{
    const std::vector<LinkCandidate> links = FullLauncherLinks();
    for (auto _ : state) {
        LinkSearchIndex index;
        for (const LinkCandidate &link : links)
            index.Add(link);
        benchmark::DoNotOptimize(index);
    }
}
BENCHMARK(BM_LinkSearchIndexFullLauncher)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
