// Building the category area for the fullest configuration (20 categories of
// 50 links) and laying the window out once: what a start or a rebuild after
// the settings form costs.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <QApplication>

#include "CategoryPanels.h"
#include "FullWindow.h"
#include "KVGUIFormUnit.h"


namespace {

// Replaces the window's category area by a freshly built one.
void Rebuild(TKVGUIForm &form)
{
    delete form.CategoryArea;
    form.CategoryArea = nullptr;
    auto *area = new TKVParentPanel(&form);
    area->setGeometry(10, 32, form.width() - 17, 150);
    for (int i = 0; i < KVOP->CategoryCount(); ++i)
        area->CreatePanel(i);
    form.CategoryArea = area;
    form.RefreshLayout(false);
}

void BM_BuildFullCategoryArea(benchmark::State &state)
{
    TKVGUIForm &form = *KVGUIForm;
    for (auto _ : state) {
        Rebuild(form);
        benchmark::DoNotOptimize(PanelCount);
    }
    // Heap the built area holds (the old one is gone before the new is made).
    delete form.CategoryArea;
    form.CategoryArea = nullptr;
    QApplication::processEvents();
    const std::size_t before = mallinfo2().uordblks;
    Rebuild(form);
    state.counters["area_heap_kB"] = static_cast<double>(mallinfo2().uordblks - before) / 1024.0;
    state.counters["panels"] = PanelCount;
}
BENCHMARK(BM_BuildFullCategoryArea)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    return bench::RunWithFullWindow(argc, argv, "panels", true, [](TKVGUIForm &) {});
}
