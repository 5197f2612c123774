#include "platform/maps_line.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvan {
namespace {

using testing::ElementsAre;

struct MapsLineCase {
    const char* name;
    std::string line;
    // Expected fields; range empty when the line is to be refused.
    std::string range = {};
    std::uint64_t start = 0;
    std::uint64_t offset = 0;
    MapsDevice device = {};
    std::uint64_t inode = 0;
    std::string path = {};
    // What may be looked up below /proc/PID/root; empty for nothing.
    std::string pathBelowRoot = {};
};

class MapsLineParse : public testing::TestWithParam<MapsLineCase> {};

TEST_P(MapsLineParse, GivesTheFieldsAndAPathOnlyWhereItNamesTheFile) {
    const MapsLineCase& row = GetParam();

    const std::optional<MapsLine> parsed = parseMapsLine(row.line);

    if (row.range.empty()) {
        EXPECT_FALSE(parsed);
        return;
    }
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->range, row.range);
    EXPECT_EQ(parsed->start, row.start);
    EXPECT_EQ(parsed->offset, row.offset);
    EXPECT_EQ(parsed->device, row.device);
    EXPECT_EQ(parsed->inode, row.inode);
    EXPECT_EQ(parsed->path, row.path);
    EXPECT_EQ(pathBelowRoot(*parsed).value_or(""), row.pathBelowRoot);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, MapsLineParse,
    testing::Values(
        MapsLineCase{"SharedLibrary",
                     "7f0a1fe0000-7f0a2006000 r--p 00026000 fe:00 332835                     "
                     "/usr/lib/x86_64-linux-gnu/libc.so.6",
                     "7f0a1fe0000-7f0a2006000",
                     0x7f0a1fe0000,
                     0x26000,
                     {0xfe, 0x00},
                     332835,
                     "/usr/lib/x86_64-linux-gnu/libc.so.6",
                     "/usr/lib/x86_64-linux-gnu/libc.so.6"},
        MapsLineCase{"Heap",
                     "55e0a0ff2000-55e0a1013000 rw-p 00000000 00:00 0                          "
                     "[heap]",
                     "55e0a0ff2000-55e0a1013000",
                     0x55e0a0ff2000,
                     0,
                     {0, 0},
                     0,
                     "[heap]",
                     ""},
        MapsLineCase{"AnonymousWithoutAPath",
                     "7ff0a1fdd000-7ff0a1fe0000 rw-p 00000000 00:00 0 ",
                     "7ff0a1fdd000-7ff0a1fe0000",
                     0x7ff0a1fdd000,
                     0,
                     {0, 0},
                     0,
                     "",
                     ""},
        // The kernel writes a newline as \012 and nothing else; a backslash may stand for
        // itself, so such a path is no path to look up.
        MapsLineCase{"NameWithANewline",
                     "010a0000-010a1000 r--p 00000000 fe:00 10957859   /tmp/游戏/Corvan\\012exe",
                     "010a0000-010a1000",
                     0x010a0000,
                     0,
                     {0xfe, 0},
                     10957859,
                     "/tmp/游戏/Corvan\\012exe",
                     ""},
        MapsLineCase{"NameSinceRemoved",
                     "010a0000-010a1000 r--p 00000000 fe:00 10957859   /tmp/游戏/游戏 (deleted)",
                     "010a0000-010a1000",
                     0x010a0000,
                     0,
                     {0xfe, 0},
                     10957859,
                     "/tmp/游戏/游戏 (deleted)",
                     ""},
        MapsLineCase{"NameWithSpaces",
                     "010a0000-010a1000 r--s 00000000 00:2b 257  /mnt/my games/Corvan.exe",
                     "010a0000-010a1000",
                     0x010a0000,
                     0,
                     {0, 0x2b},
                     257,
                     "/mnt/my games/Corvan.exe",
                     "/mnt/my games/Corvan.exe"},
        MapsLineCase{
            "WideDeviceAndLargestInode",
            "ffffffffff600000-ffffffffff601000 --xp 1c8000 103:1a2 18446744073709551615 /x",
            "ffffffffff600000-ffffffffff601000",
            0xffffffffff600000,
            0x1c8000,
            {0x103, 0x1a2},
            18446744073709551615ull,
            "/x",
            "/x"},
        MapsLineCase{"CutOff", "7f0a1fe0000-7f0a2006000 r--p 00026000 fe:00"},
        MapsLineCase{"DeviceNotHexadecimal", "010a0000-010a1000 r--p 00000000 fe:0g 257 /x"},
        MapsLineCase{"DeviceWithoutMinor", "010a0000-010a1000 r--p 00000000 fe 257 /x"},
        MapsLineCase{"InodePastSixtyFourBits",
                     "010a0000-010a1000 r--p 00000000 fe:00 18446744073709551616 /x"},
        MapsLineCase{"RangeWithoutEnd", "010a0000 r--p 00000000 fe:00 257 /x"},
        MapsLineCase{"Empty", ""}),
    [](const auto& info) { return std::string{info.param.name}; });

// Only the lines of the inode are handed on, whole, and the first one taken ends the reading.
TEST(MapsLines, HandsOnTheLinesOfTheInodeUntilOneIsTaken) {
    const std::string maps =
        "00400000-00401000 r--p 00000000 fe:00 42 /first\n"
        "00401000-00402000 r--p 00000000 fe:00 420 /longer number\n"
        "00042000-00043000 r--p 00000042 00:2b 4 /forty-two elsewhere in the line\n"
        "00402000-00403000 r--p 00000000 00:2b 42 /other device\n"
        "00403000-00404000 r--p 00000000 fe:00 42 /taken\n"
        "00404000-00405000 r--p 00000000 fe:00 42 /never reached\n"
        "00405000-00406000 r--p 00000000 fe:00 42";
    std::vector<std::string> visited;

    const bool taken = anyMapsLineOfInode(maps, 42, [&](const MapsLine& line) {
        visited.emplace_back(line.path);
        return line.path == "/taken";
    });

    EXPECT_TRUE(taken);
    EXPECT_THAT(visited, ElementsAre("/first", "/other device", "/taken"));
    visited.clear();
    EXPECT_FALSE(anyMapsLineOfInode(maps, 42, [&](const MapsLine& line) {
        visited.emplace_back(line.path);
        return false;
    }));
    // The last line is cut off before its path and is still a line of the inode.
    EXPECT_THAT(visited, ElementsAre("/first", "/other device", "/taken", "/never reached", ""));
}

// The maps of the processes looked through, in order, for the file of inode 42 that this process
// maps as its own view at 0x7f0000000000; a line whose path is "/another file" is shown to be of
// another file.
struct SightingsCase {
    const char* name;
    std::vector<std::string> processes;
    bool mappedElsewhere;
};

class MapsSightingsOfAFile : public testing::TestWithParam<SightingsCase> {};

TEST_P(MapsSightingsOfAFile, CountOnlyConfirmedLinesOfTheOwnViewsDevice) {
    MapsSightings seen{42, 0x7f0000000000};

    for (const std::string& maps : GetParam().processes) {
        seen.lookThrough(maps, [](const MapsLine& line) { return line.path == "/another file"; });
    }

    EXPECT_EQ(seen.showMappingElsewhere(), GetParam().mappedElsewhere);
}

constexpr const char* OwnView = "7f0000000000-7f0000001000 r--s 00000000 00:2b 42 /game/Corvan.exe";
constexpr const char* SameDevice = "00400000-00401000 r--p 00000000 00:2b 42 /game/Corvan.exe";
constexpr const char* OtherDevice = "00400000-00401000 r--p 00000000 fe:00 42 /elsewhere";
constexpr const char* ShownAnother = "00400000-00401000 r--p 00000000 00:2b 42 /another file";
constexpr const char* OtherInode = "00400000-00401000 r--p 00000000 00:2b 43 /game/Corvan.exe";
// One process's maps with the file's line after a line of its inode number that does not count.
constexpr const char* OtherDeviceThenTheFile =
    "00400000-00401000 r--p 00000000 fe:00 42 /elsewhere\n"
    "00500000-00501000 r--p 00000000 00:2b 42 /game/Corvan.exe";
constexpr const char* ShownAnotherThenTheFile =
    "00400000-00401000 r--p 00000000 00:2b 42 /another file\n"
    "00500000-00501000 r--p 00000000 00:2b 42 /game/Corvan.exe";

INSTANTIATE_TEST_SUITE_P(
    Processes, MapsSightingsOfAFile,
    testing::Values(SightingsCase{"OwnViewAlone", {OwnView}, false},
                    SightingsCase{"LineOfTheOwnViewsDevice", {OwnView, SameDevice}, true},
                    SightingsCase{"LineBeforeTheOwnView", {SameDevice, OwnView}, true},
                    SightingsCase{"OtherDeviceOnly", {OwnView, OtherDevice}, false},
                    SightingsCase{"OtherDeviceBeforeTheOwnView", {OtherDevice, OwnView}, false},
                    SightingsCase{"LineShownToBeAnotherFile", {OwnView, ShownAnother}, false},
                    SightingsCase{"OtherInodeOnly", {OwnView, OtherInode}, false},
                    SightingsCase{"OtherDeviceThenTheFileInOneProcess",
                                  {OwnView, OtherDeviceThenTheFile},
                                  true},
                    SightingsCase{"ShownAnotherThenTheFileInOneProcess",
                                  {ShownAnotherThenTheFile, OwnView},
                                  true},
                    // Another process's mapping at the view's address is told apart by nothing.
                    SightingsCase{"SecondLineAtTheViewsAddress", {OwnView, OwnView}, true},
                    // Without the own view's line (the file could not be mapped) any device counts.
                    SightingsCase{"NoOwnViewLineOfAnyDevice", {OtherDevice}, true},
                    SightingsCase{"NoOwnViewOnlyShownAnother", {ShownAnother}, false}),
    [](const auto& info) { return std::string{info.param.name}; });

}  // namespace
}  // namespace corvan
