// Makes the benchmark folders, also those the Windows benchmark reads through Wine (making
// 100,000 files through Wine would take far longer than the measurement), and measures the peak
// memory of one listing in a process of its own.
//
//   corvan_bench_helper listing-folder DIR ENTRIES PERCENT
//   corvan_bench_helper change-folder DIR ARCHIVES
//   corvan_bench_helper memory tool|floor DIR
//
// "memory" prints the peak resident size before and after one listing, in KiB, and the number
// of names listed.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "folders_posix.hpp"
#include "patcher/patcher.hpp"

namespace {

using namespace corvan::bench;

class SilentPrompts : public corvan::Prompts {
  public:
    bool showPrompt(corvan::PromptKind, const std::string&) override { return false; }
    void showProgress(std::size_t, std::size_t) override {}
};

long peakKib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

std::size_t sizeArgument(const char* text) {
    return static_cast<std::size_t>(std::strtoull(text, nullptr, 10));
}

int usage() {
    std::fputs(
        "usage: corvan_bench_helper listing-folder DIR ENTRIES PERCENT\n"
        "       corvan_bench_helper change-folder DIR ARCHIVES\n"
        "       corvan_bench_helper memory tool|floor DIR\n",
        stderr);
    return 2;
}

int measureMemory(std::string_view who, const std::string& folder) {
    SilentPrompts prompts;
    const corvan::SuffixPatcher patcher{
        corvan::FoundTarget{{folder, "CorvanSuffix.exe"}, "Corvan.exe"}, prompts};
    const long before = peakKib();
    const std::size_t listed =
        who == "tool" ? patcher.listArchives("pak").size() : listArchivesBare(folder).size();
    const long after = peakKib();
    std::printf("%ld %ld %zu\n", before, after, listed);
    return 0;
}

}  // namespace

int main(int argc, char** argv) try {
    const std::string_view command = argc > 1 ? argv[1] : "";
    if (command == "listing-folder" && argc == 5) {
        makeListingFolder(argv[2], listingLayout(sizeArgument(argv[3]),
                                                 static_cast<unsigned>(sizeArgument(argv[4]))));
        return 0;
    }
    if (command == "change-folder" && argc == 4) {
        makeChangeFolder(argv[2], sizeArgument(argv[3]));
        return 0;
    }
    if (command == "memory" && argc == 4) {
        return measureMemory(argv[2], argv[3]);
    }
    return usage();
} catch (const std::exception& error) {
    std::fprintf(stderr, "corvan_bench_helper: %s\n", error.what());
    return 1;
}
