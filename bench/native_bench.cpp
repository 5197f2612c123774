// The tool's listing and suffix change on real folders, each beside its floor: the least the
// operating system needs to do the same work. Run by tools/bench.sh, which turns the medians into
// ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "folders_posix.hpp"
#include "patcher/patcher.hpp"
#include "yes_prompts.hpp"

namespace {

using namespace corvan::bench;

std::string dataFolder() {
    const char* folder = std::getenv("CORVAN_BENCH_DATA");
    return folder != nullptr ? folder : CORVAN_BENCH_DATA_DEFAULT;
}

std::string listingFolder(std::size_t entries) {
    const std::string folder = dataFolder() + "/list-" + std::to_string(entries) + "-10";
    makeListingFolder(folder, listingLayout(entries, 10));
    return folder;
}

std::string changeFolder(const char* who, std::size_t archives) {
    const std::string folder = dataFolder() + "/change-" + who + "-" + std::to_string(archives);
    makeChangeFolder(folder, archives);
    return folder;
}

void expectNames(benchmark::State& state, std::size_t got, std::size_t expected) {
    if (got != expected) {
        state.SkipWithError(
            ("listed " + std::to_string(got) + " names, expected " + std::to_string(expected))
                .c_str());
    }
}

// A Corvan.exe of `mebibytes` and a backup of the same build: the start's usual folder.
std::string startFolder(std::size_t mebibytes) {
    const std::string folder = dataFolder() + "/start-" + std::to_string(mebibytes);
    makeOnce(folder, [&] {
        makeTarget(folder, "pak", std::uint64_t{mebibytes} << 20);
        std::filesystem::copy_file(folder + "/Corvan.exe", folder + "/Corvan.exe.备份");
    });
    return folder;
}

// The start's look at the backup: whether it is of Corvan.exe's build.
void BM_BackupOffer(benchmark::State& state) {
    const std::string folder = startFolder(static_cast<std::size_t>(state.range(0)));
    YesPrompts prompts;
    corvan::SuffixPatcher patcher{
        corvan::FoundTarget{{folder, "CorvanSuffix.exe"}, "Corvan.exe"}, prompts};
    for (auto _ : state) {
        if (patcher.offerBackup().backup != corvan::BackupResult::AlreadyThere) {
            state.SkipWithError("the backup was not taken as Corvan.exe's own");
            break;
        }
    }
}

// Its floor: the existence test that was all the start asked before.
void BM_BackupOfferFloor(benchmark::State& state) {
    const std::string backup =
        startFolder(static_cast<std::size_t>(state.range(0))) + "/Corvan.exe.备份";
    for (auto _ : state) {
        benchmark::DoNotOptimize(corvan::fileExists(backup));
    }
}

void BM_Listing(benchmark::State& state) {
    const auto entries = static_cast<std::size_t>(state.range(0));
    const std::string folder = listingFolder(entries);
    YesPrompts prompts;
    const corvan::SuffixPatcher patcher{
        corvan::FoundTarget{{folder, "CorvanSuffix.exe"}, "Corvan.exe"}, prompts};
    std::size_t listed = 0;
    for (auto _ : state) {
        const std::vector<std::string> names = patcher.listArchives("pak");
        listed = names.size();
        benchmark::DoNotOptimize(names.data());
    }
    expectNames(state, listed, listingLayout(entries, 10).archives);
}

void BM_ListingFloor(benchmark::State& state) {
    const auto entries = static_cast<std::size_t>(state.range(0));
    const std::string folder = listingFolder(entries);
    std::size_t listed = 0;
    for (auto _ : state) {
        const std::vector<std::string> names = listArchivesBare(folder);
        listed = names.size();
        benchmark::DoNotOptimize(names.data());
    }
    expectNames(state, listed, listingLayout(entries, 10).archives);
}

// One iteration is one whole change: the field written and flushed, the question answered Yes,
// the archives listed and renamed. Iterations alternate between pak and zip.
void BM_Change(benchmark::State& state) {
    const auto archives = static_cast<std::size_t>(state.range(0));
    const std::string folder = changeFolder("tool", archives);
    YesPrompts prompts;
    corvan::SuffixPatcher patcher{corvan::FoundTarget{{folder, "CorvanSuffix.exe"}, "Corvan.exe"},
                                  prompts};
    std::string current = patcher.suffixBoxText();
    for (auto _ : state) {
        const std::string next = current == "pak" ? "zip" : "pak";
        const corvan::ChangeResult result = patcher.applySuffixChange(next);
        current = next;
        if (result.status != corvan::ChangeStatus::Written || result.renamed.size() != archives ||
            prompts.unexpected != 0) {
            state.SkipWithError("the change did not rename every archive");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * archives));
}

// The floor of the change: rename() over the same names, the other way round each iteration.
void BM_ChangeFloor(benchmark::State& state) {
    const auto archives = static_cast<std::size_t>(state.range(0));
    const std::string folder = changeFolder("floor", archives);
    std::vector<std::string> pakPaths;
    std::vector<std::string> zipPaths;
    for (std::size_t i = 0; i < archives; ++i) {
        pakPaths.push_back(folder + "/" + archiveName(i, "pak"));
        zipPaths.push_back(folder + "/" + archiveName(i, "zip"));
    }
    bool atPak = currentSuffix(folder) == "pak";
    for (auto _ : state) {
        const auto& from = atPak ? pakPaths : zipPaths;
        const auto& to = atPak ? zipPaths : pakPaths;
        for (std::size_t i = 0; i < archives; ++i) {
            if (std::rename(from[i].c_str(), to[i].c_str()) != 0) {
                state.SkipWithError("rename failed");
                break;
            }
        }
        atPak = !atPak;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * archives));
}

// The change's fixed part, with no archive to rename: the field write with its flush, the
// question and the listing of a two-entry folder.
void BM_ChangeWithoutArchives(benchmark::State& state) {
    const std::string folder = changeFolder("none", 0);
    YesPrompts prompts;
    corvan::SuffixPatcher patcher{corvan::FoundTarget{{folder, "CorvanSuffix.exe"}, "Corvan.exe"},
                                  prompts};
    std::string current = patcher.suffixBoxText();
    for (auto _ : state) {
        const std::string next = current == "pak" ? "zip" : "pak";
        if (patcher.applySuffixChange(next).status != corvan::ChangeStatus::Written) {
            state.SkipWithError("the field was not written");
            break;
        }
        current = next;
    }
}

// The check that no other process holds the executable, made on every field write: a write
// lease on a file of one's own, /proc otherwise.
void BM_InUseCheck(benchmark::State& state) {
    const corvan::Opened target =
        corvan::File::openForUpdate(changeFolder("in-use", 0) + "/Corvan.exe");
    if (!target.file) {
        state.SkipWithError("Corvan.exe could not be opened for update");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(target.file->isOpenElsewhere());
    }
}

BENCHMARK(BM_Listing)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListingFloor)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Change)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangeFloor)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangeWithoutArchives)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InUseCheck)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BackupOffer)->Arg(2)->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BackupOfferFloor)->Arg(2)->Arg(64)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
