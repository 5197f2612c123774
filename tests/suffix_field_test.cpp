#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>

#include "patcher/suffix_field.hpp"
#include "temp_folder.hpp"

namespace corvan {
namespace {

using namespace std::string_literals;
using test::executableBytes;
using test::TempFolder;

// What the suffix box shows for the folder's Corvan.exe: its field read with read access only,
// nothing when it cannot be opened.
std::string shownField(const TempFolder& folder) {
    const Opened target = File::openForReading(folder.pathOf("Corvan.exe"));
    return target.file ? readFieldTextForDisplay(*target.file) : std::string{};
}

// Opens the folder's Corvan.exe, writes `suffix` into its field and closes it again; false when
// the file cannot be opened or the write fails.
bool writeIntoTarget(const TempFolder& folder, const Suffix& suffix) {
    Opened target = File::openForUpdate(folder.pathOf("Corvan.exe"));
    return target.file && writeSuffixField(*target.file, suffix);
}

// Expects the folder's Corvan.exe to be of another build, whose field a change never writes:
// opened for the change, its field holds no suffix, and the file stays byte for byte as it was.
void expectUnknownBuild(const TempFolder& folder) {
    const std::string before = folder.readFile("Corvan.exe");
    {
        Opened target = File::openForUpdate(folder.pathOf("Corvan.exe"));
        ASSERT_TRUE(target.file);
        EXPECT_EQ(readStoredSuffix(*target.file), std::nullopt);
    }
    EXPECT_EQ(folder.readFile("Corvan.exe"), before);
}

struct TextCase {
    const char* name;
    std::string raw;
    std::string text;
};

class FieldText : public testing::TestWithParam<TextCase> {};

TEST_P(FieldText, EndsWhereTheStoredTextEnds) {
    EXPECT_EQ(parseFieldTextForDisplay(GetParam().raw), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, FieldText,
    testing::Values(TextCase{"ThreeLetters", "pak", "pak"}, TextCase{"ZeroEndsText", "zi\0"s, "zi"},
                    TextCase{"ZeroFirst", "\0ak"s, ""},
                    TextCase{"EndOfFileMarkEndsText",
                             "p\x1A"
                             "k",
                             "p"},
                    TextCase{"FewerBytesAtTheEndOfTheFile", "zi", "zi"},
                    TextCase{"NothingAtTheEndOfTheFile", "", ""},
                    TextCase{"Utf8Character", "中", "中"},
                    TextCase{"DoubleByteCharacterShownAsReplacement", "\xD6\xD0\0"s,
                             "\uFFFD\uFFFD"},
                    TextCase{"PairEndingInZeroIsDropped", "a\xD6\0"s, "a"},
                    TextCase{"LeadByteAtTheEnd", "ab\xD6", "ab\uFFFD"},
                    TextCase{"EncodedSurrogate", "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
                    TextCase{"OverlongZero", "\xE0\x80\x80", "\uFFFD\uFFFD\uFFFD"}),
    [](const auto& info) { return info.param.name; });

class ValidSuffix : public testing::TestWithParam<std::string> {};

TEST_P(ValidSuffix, IsAccepted) {
    EXPECT_TRUE(isValidSuffix(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Texts, ValidSuffix,
                         testing::Values("pak", "zip", "ZIP", "7z", "p", "a1b"));

// What the windows let through as typed: the edges of each ASCII range, and characters that
// only look like, or share a low byte with, a letter.
class SuffixCharacter : public testing::TestWithParam<std::pair<char32_t, bool>> {};

TEST_P(SuffixCharacter, IsAnAsciiLetterOrDigit) {
    EXPECT_EQ(isSuffixCharacter(GetParam().first), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(
    Characters, SuffixCharacter,
    testing::Values(std::pair{U'0', true}, std::pair{U'9', true}, std::pair{U'a', true},
                    std::pair{U'z', true}, std::pair{U'A', true}, std::pair{U'Z', true},
                    std::pair{U'/', false}, std::pair{U':', false}, std::pair{U'@', false},
                    std::pair{U'[', false}, std::pair{U'`', false}, std::pair{U'{', false},
                    std::pair{U'.', false}, std::pair{U' ', false}, std::pair{U'中', false},
                    std::pair{U'\uFF41', false},  // full-width a
                    std::pair{U'\u0161', false},  // š: its low byte is 'a'
                    std::pair{U'\u0130', false}));

// Every kind of text the field must never receive.
const std::vector<std::string> InvalidSuffixes = {"",      "abcd", "*",   "p?k",      "*.*",  "p/k",
                                                  "p\\k",  "p.k",  ".pk", "p k",      "p\tk", "p:k",
                                                  "zi\0"s, "\x1A", "中",  "\xD6\xD0", "é"};

class InvalidSuffix : public testing::TestWithParam<std::string> {};

TEST_P(InvalidSuffix, IsRefused) {
    EXPECT_FALSE(isValidSuffix(GetParam()));
}

// The field is written only with a Suffix, and no Suffix holds such a text.
TEST_P(InvalidSuffix, IsNeverWritten) {
    EXPECT_EQ(Suffix::of(GetParam()), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Texts, InvalidSuffix, testing::ValuesIn(InvalidSuffixes));

// The four field bytes hold a suffix only as 1 to 3 letters or digits and a zero byte; anything
// else belongs to an executable of another build.
struct StoredCase {
    const char* name;
    std::string field;
    std::optional<std::string> suffix;
};

const std::vector<StoredCase> StoredFields = {
    {"Pak", "pak\0"s, "pak"},
    {"UpperCase", "PAK\0"s, "PAK"},
    {"TwoLetters", "pa\0\0"s, "pa"},
    {"OneLetterAndATail", "p\0XY"s, "p"},
    {"Digits", "7z\0\xEE"s, "7z"},
    {"NoZeroByte", "pakX", std::nullopt},
    {"LongText", "abcdefgh", std::nullopt},
    {"HighByte", "p\x80\0\0"s, std::nullopt},
    {"NonAsciiLetter", "p\xC3\xA4\0"s, std::nullopt},
    {"EndOfFileMark", "\x1A\0\0\0"s, std::nullopt},
    {"Empty", "\0\0\0\0"s, std::nullopt},
    {"Wildcard", "*.*\0"s, std::nullopt},
    {"DoubleByteText", "\xD6\xD0\0\0"s, std::nullopt},
    {"CutShort", "pak", std::nullopt},
};

class StoredSuffix : public testing::TestWithParam<StoredCase> {};

TEST_P(StoredSuffix, IsReadOnlyFromASuffixAndItsZeroByte) {
    EXPECT_EQ(parseStoredSuffix(GetParam().field), GetParam().suffix);
}

INSTANTIATE_TEST_SUITE_P(Fields, StoredSuffix, testing::ValuesIn(StoredFields),
                         [](const auto& info) { return info.param.name; });

// Every field that holds no suffix is left as it is, byte for byte, and the file keeps its length.
class ForeignField : public testing::TestWithParam<StoredCase> {};

TEST_P(ForeignField, IsNeverOverwritten) {
    TempFolder folder;
    folder.writeFile("Corvan.exe", executableBytes(GetParam().field));
    expectUnknownBuild(folder);
}

std::vector<StoredCase> foreignFields() {
    std::vector<StoredCase> rows;
    std::copy_if(StoredFields.begin(), StoredFields.end(), std::back_inserter(rows),
                 [](const StoredCase& row) { return !row.suffix && row.field.size() == 4; });
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Fields, ForeignField, testing::ValuesIn(foreignFields()),
                         [](const auto& info) { return info.param.name; });

struct WriteCase {
    const char* name;
    std::string storedField;
    std::string suffix;
    std::string fieldAfter;  // the four field bytes
};

class WriteSuffixField : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteSuffixField, ChangesOnlyTheFieldAndReadsBack) {
    const WriteCase& row = GetParam();
    TempFolder folder;
    const std::string original = executableBytes(row.storedField);
    folder.writeFile("Corvan.exe", original);
    EXPECT_TRUE(writeIntoTarget(folder, *Suffix::of(row.suffix)));

    std::string expected = original;
    expected.replace(SuffixOffset, SuffixFieldWidth, row.fieldAfter);
    EXPECT_EQ(folder.readFile("Corvan.exe"), expected);
    EXPECT_EQ(shownField(folder), row.suffix);
}

INSTANTIATE_TEST_SUITE_P(Fields, WriteSuffixField,
                         testing::Values(WriteCase{"ZipOverPak", "pak\0"s, "zip", "zip\0"s},
                                         WriteCase{"PakOverZip", "zip\0"s, "pak", "pak\0"s},
                                         WriteCase{"OverUpperCase", "PAK\0"s, "zip", "zip\0"s},
                                         WriteCase{"OverTwoLetters", "pa\0\0"s, "zip", "zip\0"s},
                                         WriteCase{"ShorterSuffixKeepsTheLastByte", "p\0XY"s, "zi",
                                                   "zi\0Y"s},
                                         WriteCase{"UpperCase", "pak\0"s, "ZIP", "ZIP\0"s},
                                         WriteCase{"SameSuffixAgain", "pak\0"s, "pak", "pak\0"s}),
                         [](const auto& info) { return info.param.name; });

TEST(ReadSuffixField, IgnoresTheByteBehindTheThirdLetter) {
    TempFolder folder;
    folder.writeFile("Corvan.exe", executableBytes("pakX"));
    EXPECT_EQ(shownField(folder), "pak");
}

struct ShortTargetCase {
    const char* name;
    std::size_t size;
    std::string text;
};

class ShortTarget : public testing::TestWithParam<ShortTargetCase> {};

TEST_P(ShortTarget, ReadsWhatExistsAndIsNeverLengthened) {
    TempFolder folder;
    folder.writeFile("Corvan.exe", executableBytes("pak\0"s, GetParam().size));

    EXPECT_EQ(shownField(folder), GetParam().text);
    expectUnknownBuild(folder);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ShortTarget,
    testing::Values(ShortTargetCase{"Empty", 0, ""},
                    ShortTargetCase{"EndsBeforeTheField", SuffixOffset, ""},
                    ShortTargetCase{"EndsInsideTheField", SuffixOffset + 2, "pa"},
                    ShortTargetCase{"LacksOnlyTheZeroByte", SuffixOffset + 3, "pak"}),
    [](const auto& info) { return info.param.name; });

// Read access is enough to show the suffix; writing needs a writable file.
TEST(ReadOnlyTarget, ShowsItsSuffixButIsNotOpenedForWriting) {
    TempFolder folder;
    folder.writeFile("Corvan.exe", executableBytes("pak\0"s));
    folder.makeReadOnly("Corvan.exe");

    EXPECT_EQ(shownField(folder), "pak");
    const Opened target = File::openForUpdate(folder.pathOf("Corvan.exe"));
    EXPECT_FALSE(target.file);
    EXPECT_EQ(target.error, FileError::ReadOnly);
}

TEST(MissingTarget, ReadsAsEmpty) {
    TempFolder folder;
    EXPECT_EQ(shownField(folder), "");
    EXPECT_EQ(File::openForUpdate(folder.pathOf("Corvan.exe")).error, FileError::Missing);
    EXPECT_FALSE(folder.exists("Corvan.exe"));
}

}  // namespace
}  // namespace corvan
