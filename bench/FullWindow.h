#pragma once

// The set-up the off-screen benchmarks of the main window share: the offscreen
// platform, a folder of their own holding the fullest configuration (20
// categories of 50 links), and the window built on it.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include <QApplication>

#include "FullConfig.h"
#include "KVGUIFormUnit.h"

namespace bench {

// Runs the benchmarks given on the command line with the window built (and
// shown, when show is set); ready(window) runs before them.
template <class Ready> int RunWithFullWindow(int argc, char **argv, const char *name, bool show, Ready ready)
{
    namespace fs = std::filesystem;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const fs::path dir = fs::temp_directory_path() / ("kv-bench-" + std::string(name) + "-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::current_path(dir);
    {
        KVUIOperationClass op;
        FillFullConfiguration(op, "/bin/true", false);
        op.SaveConfiguration();
    }
    auto *window = new TKVGUIForm;
    if (show) {
        window->show();
        QApplication::processEvents();
    }
    ready(*window);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    window->FormClose();
    delete window;
    fs::current_path("/");
    fs::remove_all(dir);
    return 0;
}

} // namespace bench
