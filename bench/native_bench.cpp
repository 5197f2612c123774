// The tool's listing and suffix change on real folders, each beside its floor: the least the
// operating system needs to do the same work. Run by tools/bench.sh, which turns the medians into
// ratios.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/steam_libraries.hpp"
#include "folders_posix.hpp"
#include "patcher/change_record.hpp"
#include "patcher/patcher.hpp"
#include "patcher/suffix_field.hpp"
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

// The bare loop, a baseline of the change: one listing of the folder and a
// renameat2(RENAME_NOREPLACE) of each archive relative to it, the cheapest sequence that renames
// the same archives without ever replacing a name, with nothing written or flushed before. `from`
// and `to` are the suffixes with their dot. The number renamed, or none when a rename failed.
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

// The bare loop in `folder`, the other way round each time.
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

// The safe floor of a change: the least that a change must do which survives a crash halfway
// and never replaces a name. The field read; the record created exclusively, written and flushed
// before the field changes; the field written and flushed; one listing; per archive a kind check
// that follows no link and a renameat2(RENAME_NOREPLACE); the record removed. Every call is
// relative to the folder, opened once. Each run goes the other way, from what the field holds.
class SafeChange {
  public:
    explicit SafeChange(std::string folder) : folder_(std::move(folder)) {}

    // The number renamed, or none when a step failed.
    std::optional<std::size_t> run() {
        const std::unique_ptr<DIR, int (*)(DIR*)> stream{opendir(folder_.c_str()), closedir};
        if (!stream) {
            return std::nullopt;
        }
        const int folder = dirfd(stream.get());
        const Descriptor target{openat(folder, TargetName.data(), O_RDWR | O_CLOEXEC)};
        const std::optional<bool> atPak = fieldHoldsPak(target.fd);
        if (!atPak) {
            return std::nullopt;
        }
        const std::string from = *atPak ? "pak" : "zip";
        const std::string to = *atPak ? "zip" : "pak";
        const Descriptor record{createRecord(folder, from, to)};
        const std::string field = to + '\0';
        if (record.fd < 0 || !writeAndFlush(target.fd, field, corvan::SuffixOffset)) {
            return std::nullopt;
        }
        const std::vector<std::string> names = listCarrying(stream.get(), "." + from);
        if (!renameCheckingKind(folder, names, from.size(), to)) {
            return std::nullopt;
        }
        if (unlinkat(folder, RecordName.data(), 0) != 0) {
            return std::nullopt;
        }
        return names.size();
    }

  private:
    static constexpr std::string_view RecordName = corvan::ChangeRecordName;

    struct Descriptor {
        int fd;
        ~Descriptor() {
            if (fd >= 0) {
                close(fd);
            }
        }
    };

    static bool writeAndFlush(int fd, std::string_view bytes, off_t offset) {
        return pwrite(fd, bytes.data(), bytes.size(), offset) ==
                   static_cast<ssize_t>(bytes.size()) &&
               fsync(fd) == 0;
    }

    // Whether the field holds "pak"; none when it cannot be read.
    static std::optional<bool> fieldHoldsPak(int target) {
        char field[corvan::SuffixFieldWidth];
        if (target < 0 || pread(target, field, sizeof field, corvan::SuffixOffset) !=
                              static_cast<ssize_t>(sizeof field)) {
            return std::nullopt;
        }
        return std::string_view{field, 3} == "pak";
    }

    // The record of the change, created exclusively, written and flushed; its descriptor, or -1.
    static int createRecord(int folder, std::string_view from, std::string_view to) {
        const int fd = openat(folder, RecordName.data(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        const std::string bytes =
            "Corvan suffix change\nfrom " + std::string{from} + "\nto " + std::string{to} + "\n";
        if (fd >= 0 && !writeAndFlush(fd, bytes, 0)) {
            close(fd);
            return -1;
        }
        return fd;
    }

    // The names of the regular files and links that end in `ending`, in one pass.
    static std::vector<std::string> listCarrying(DIR* stream, std::string_view ending) {
        std::vector<std::string> names;
        while (const dirent* entry = readdir(stream)) {
            const std::string_view name = entry->d_name;
            if ((entry->d_type == DT_REG || entry->d_type == DT_LNK) &&
                name.size() > ending.size() && name.ends_with(ending)) {
                names.emplace_back(name);
            }
        }
        return names;
    }

    // Renames each name to carry `to` in place of its last `fromLength` letters, each only when
    // it is still a file or a link right before, never replacing a name.
    static bool renameCheckingKind(int folder, const std::vector<std::string>& names,
                                   std::size_t fromLength, std::string_view to) {
        std::string newName;
        for (const std::string& name : names) {
            struct stat status {};
            if (fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
                !(S_ISREG(status.st_mode) || S_ISLNK(status.st_mode))) {
                return false;
            }
            newName.assign(name, 0, name.size() - fromLength).append(to);
            if (renameat2(folder, name.c_str(), folder, newName.c_str(), RENAME_NOREPLACE) != 0) {
                return false;
            }
        }
        return true;
    }

    std::string folder_;
};

// The change and a floor alternately, in one process: each iteration times one whole change of
// the tool (the field written and flushed, Yes, the archives listed and renamed, the record
// removed) and one of the floor, the one first in even iterations and the other in odd ones, so
// that a slow phase of the shared machine weighs on both alike. The counters are the medians in
// milliseconds and their ratio.
template <typename Floor>
void measureChangeBeside(benchmark::State& state, Floor& floor) {
    const auto archives = static_cast<std::size_t>(state.range(0));
    ToolChange tool{archives};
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

// Beside the bare loop: a baseline, which leaves out the flushed record and field that no safe
// change can skip.
void BM_ChangeBesideFloor(benchmark::State& state) {
    BareChange floor{changeFolder("floor", static_cast<std::size_t>(state.range(0)))};
    measureChangeBeside(state, floor);
}

// Beside the safe floor: the floor of the change.
void BM_ChangeBesideSafeFloor(benchmark::State& state) {
    SafeChange floor{changeFolder("safe", static_cast<std::size_t>(state.range(0)))};
    measureChangeBeside(state, floor);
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

// A made-up home whose Steam lists ten libraries (its own root and nine more) of a hundred games
// each; the last game of the last library is Corvan.
constexpr std::size_t SteamLibraries = 10;
constexpr std::size_t GamesPerLibrary = 100;

std::string steamLibraryAt(const std::string& home, std::size_t index) {
    return index == 0 ? home + "/.local/share/Steam"
                      : home + "/SteamLibrary" + std::to_string(index);
}

std::string steamHome() {
    const std::string home = dataFolder() + "/steam-home";
    makeOnce(home, [&] {
        std::string list = "\"libraryfolders\"\n{\n";
        for (std::size_t library = 0; library < SteamLibraries; ++library) {
            const std::string games = steamLibraryAt(home, library) + "/steamapps/common";
            for (std::size_t game = 0; game < GamesPerLibrary; ++game) {
                const std::string folder = games + "/Game " + std::to_string(game);
                std::filesystem::create_directories(folder);
                touch(folder + "/game.exe");
            }
            list += "\t\"" + std::to_string(library) + "\"\n\t{\n\t\t\"path\"\t\t\"" +
                    steamLibraryAt(home, library) + "\"\n\t}\n";
        }
        touch(steamLibraryAt(home, SteamLibraries - 1) + "/steamapps/common/Game " +
              std::to_string(GamesPerLibrary - 1) + "/Corvan.exe");
        std::ofstream{steamLibraryAt(home, 0) + "/steamapps/libraryfolders.vdf"} << list << "}\n";
    });
    return home;
}

// The Linux program's look for the game through Steam's libraries, before its window shows.
void BM_SteamLook(benchmark::State& state) {
    const std::string home = steamHome();
    std::size_t found = 0;
    for (auto _ : state) {
        const corvan::SteamLook look = corvan::lookThroughSteamLibraries(home);
        found = look.gameFolders.size();
        benchmark::DoNotOptimize(look.gameFolders.data());
    }
    if (found != 1) {
        state.SkipWithError(("found " + std::to_string(found) + " games, expected 1").c_str());
    }
}

// Its floor: a bare opendir walk of the same ten games' folders, with no list read and no game
// asked about.
void BM_SteamLookFloor(benchmark::State& state) {
    const std::string home = steamHome();
    std::size_t entries = 0;
    for (auto _ : state) {
        entries = 0;
        for (std::size_t library = 0; library < SteamLibraries; ++library) {
            DIR* games = opendir((steamLibraryAt(home, library) + "/steamapps/common").c_str());
            while (games != nullptr && readdir(games) != nullptr) {
                ++entries;
            }
            if (games != nullptr) {
                closedir(games);
            }
        }
        benchmark::DoNotOptimize(entries);
    }
    // Each folder's games and its "." and "..".
    if (entries != SteamLibraries * (GamesPerLibrary + 2)) {
        state.SkipWithError("the walk did not see every game's folder");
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
BENCHMARK(BM_ChangeBesideSafeFloor)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(21)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangeWithoutArchives)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InUseCheck)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BackupOffer)->Arg(2)->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BackupOfferFloor)->Arg(2)->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SteamLook)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SteamLookFloor)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
