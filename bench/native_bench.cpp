// The tool's listing and suffix change on real folders, each beside its floor: the least the
// operating system needs to do the same work. Run by tools/bench.sh, which turns the medians into
// ratios.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
    corvan::SuffixPatcher patcher{corvan::FoundTarget{{folder, "CorvanSuffix.exe"}, "Corvan.exe"},
                                  prompts};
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

// One whole change of the tool in a folder of `archives` archives: the field written and
// flushed, the question answered Yes, the archives listed and renamed. Each run goes the other
// way, between pak and zip.
class ToolChange {
  public:
    explicit ToolChange(std::size_t archives)
        : archives_(archives),
          patcher_{corvan::FoundTarget{{changeFolder("tool", archives), "CorvanSuffix.exe"},
                                       "Corvan.exe"},
                   prompts_},
          current_(patcher_.suffixBoxText()) {}

    // False when the change did not rename every archive.
    bool run() {
        const std::string next = current_ == "pak" ? "zip" : "pak";
        const corvan::ChangeResult result = patcher_.applySuffixChange(next);
        current_ = next;
        return result.status == corvan::ChangeStatus::Written &&
               result.renamed.size() == archives_ && prompts_.unexpected == 0;
    }

  private:
    std::size_t archives_;
    YesPrompts prompts_;
    corvan::SuffixPatcher patcher_;
    std::string current_;
};

void BM_Change(benchmark::State& state) {
    const auto archives = static_cast<std::size_t>(state.range(0));
    ToolChange tool{archives};
    for (auto _ : state) {
        if (!tool.run()) {
            state.SkipWithError("the change did not rename every archive");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * archives));
}

// The floor of the change: one listing of the folder and a renameat2(RENAME_NOREPLACE) of each
// archive relative to it, the cheapest sequence that renames the same archives without ever
// replacing a name. `from` and `to` are the suffixes with their dot. The number renamed, or none
// when a rename failed.
std::optional<std::size_t> renameAllBare(const std::string& folder, std::string_view from,
                                         std::string_view to) {
    const std::unique_ptr<DIR, int (*)(DIR*)> stream{opendir(folder.c_str()), closedir};
    if (!stream) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(stream.get())) {
        const std::string_view name = entry->d_name;
        if (name.size() > from.size() && name.ends_with(from)) {
            names.emplace_back(name);
        }
    }
    const int fd = dirfd(stream.get());
    std::string newName;
    for (const std::string& name : names) {
        newName.assign(name, 0, name.size() - from.size()).append(to);
        if (renameat2(fd, name.c_str(), fd, newName.c_str(), RENAME_NOREPLACE) != 0) {
            return std::nullopt;
        }
    }
    return names.size();
}

// The floor of a change in `folder`, the other way round each time.
struct BareChange {
    explicit BareChange(std::string folder)
        : folder_(std::move(folder)), atPak_(currentSuffix(folder_) == "pak") {}

    std::optional<std::size_t> run() {
        const auto renamed = atPak_ ? renameAllBare(folder_, ".pak", ".zip")
                                    : renameAllBare(folder_, ".zip", ".pak");
        atPak_ = !atPak_;
        return renamed;
    }

  private:
    std::string folder_;
    bool atPak_;
};

void BM_ChangeFloor(benchmark::State& state) {
    const auto archives = static_cast<std::size_t>(state.range(0));
    BareChange floor{changeFolder("floor", archives)};
    for (auto _ : state) {
        if (floor.run() != archives) {
            state.SkipWithError("a rename failed");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * archives));
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// The change and its floor alternately, in one process: each iteration times one whole change of
// the tool (the field written and flushed, Yes, the archives listed and renamed, the record
// removed) and one of the floor, the one first in even iterations and the other in odd ones, so
// that a slow phase of the shared machine weighs on both alike. The counters are the medians in
// milliseconds and their ratio.
void BM_ChangeBesideFloor(benchmark::State& state) {
    const auto archives = static_cast<std::size_t>(state.range(0));
    ToolChange tool{archives};
    BareChange floor{changeFolder("floor", archives)};
    const auto timeTool = [&] {
        const auto start = std::chrono::steady_clock::now();
        const bool renamed = tool.run();
        return renamed ? msSince(start) : -1.0;
    };
    const auto timeFloor = [&] {
        const auto start = std::chrono::steady_clock::now();
        const bool renamed = floor.run() == archives;
        return renamed ? msSince(start) : -1.0;
    };
    // The tool flushes its record and the field; on ext4 such a flush commits every rename still
    // in the journal, the floor's of the round before too. Each timing starts on a settled disk,
    // so that each side pays for its own renames only.
    const int data = open(dataFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const auto settled = [&](const auto& timed) {
        syncfs(data);
        return timed();
    };
    std::vector<double> toolMs;
    std::vector<double> floorMs;
    for (auto _ : state) {
        const bool toolFirst = toolMs.size() % 2 == 0;
        const double first = toolFirst ? settled(timeTool) : settled(timeFloor);
        const double second = toolFirst ? settled(timeFloor) : settled(timeTool);
        if (first < 0 || second < 0) {
            state.SkipWithError("a change did not rename every archive");
            break;
        }
        toolMs.push_back(toolFirst ? first : second);
        floorMs.push_back(toolFirst ? second : first);
    }
    close(data);
    state.counters["tool_ms"] = median(toolMs);
    state.counters["floor_ms"] = median(floorMs);
    state.counters["ratio"] = median(toolMs) / median(floorMs);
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
BENCHMARK(BM_ChangeBesideFloor)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(21)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangeWithoutArchives)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InUseCheck)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BackupOffer)->Arg(2)->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BackupOfferFloor)->Arg(2)->Arg(64)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
