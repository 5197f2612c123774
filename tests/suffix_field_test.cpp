#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "patcher/suffix_field.hpp"
#include "temp_folder.hpp"

namespace corvan {
namespace {

using namespace std::string_literals;
using test::executableBytes;
using test::TempFolder;

struct TextCase {
    const char* name;
    std::string raw;
    std::string text;
};

class FieldText : public testing::TestWithParam<TextCase> {};

TEST_P(FieldText, EndsWhereTheStoredTextEnds) {
    EXPECT_EQ(fieldText(GetParam().raw), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Bytes, FieldText,
                         testing::Values(TextCase{"ThreeLetters", "pak", "pak"},
                                         TextCase{"ZeroEndsText", "zi\0"s, "zi"},
                                         TextCase{"ZeroFirst", "\0ak"s, ""},
                                         TextCase{"EndOfFileMarkEndsText",
                                                  "p\x1A"
                                                  "k",
                                                  "p"},
                                         TextCase{"FewerBytesAtTheEndOfTheFile", "zi", "zi"},
                                         TextCase{"NothingAtTheEndOfTheFile", "", ""},
                                         TextCase{"Utf8Character", "中", "中"},
                                         TextCase{"DoubleByteCharacterShownAsReplacement",
                                                  "\xD6\xD0\0"s, "\uFFFD\uFFFD"},
                                         TextCase{"PairEndingInZeroIsDropped", "a\xD6\0"s, "a"},
                                         TextCase{"LeadByteAtTheEnd", "ab\xD6", "ab\uFFFD"}),
                         [](const auto& info) { return info.param.name; });

class ValidSuffix : public testing::TestWithParam<std::string> {};

TEST_P(ValidSuffix, IsAccepted) {
    EXPECT_TRUE(isValidSuffix(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Texts, ValidSuffix,
                         testing::Values("pak", "zip", "ZIP", "7z", "p", "a1b"));

// Every kind of text the field must never receive.
const std::vector<std::string> InvalidSuffixes = {"",      "abcd", "*",   "p?k",      "*.*",  "p/k",
                                                  "p\\k",  "p.k",  ".pk", "p k",      "p\tk", "p:k",
                                                  "zi\0"s, "\x1A", "中",  "\xD6\xD0", "é"};

class InvalidSuffix : public testing::TestWithParam<std::string> {};

TEST_P(InvalidSuffix, IsRefused) {
    EXPECT_FALSE(isValidSuffix(GetParam()));
}

TEST_P(InvalidSuffix, IsNeverWritten) {
    TempFolder folder;
    const std::string original = executableBytes("pak");
    folder.writeFile("Corvan.exe", original);
    {
        auto target = openTarget(folder.pathOf("Corvan.exe"));
        ASSERT_TRUE(target);
        EXPECT_FALSE(writeSuffixField(*target, GetParam()));
    }
    EXPECT_EQ(folder.readFile("Corvan.exe"), original);
}

INSTANTIATE_TEST_SUITE_P(Texts, InvalidSuffix, testing::ValuesIn(InvalidSuffixes));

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
    {
        auto target = openTarget(folder.pathOf("Corvan.exe"));
        ASSERT_TRUE(target);
        EXPECT_TRUE(writeSuffixField(*target, row.suffix));
    }

    std::string expected = original;
    expected.replace(SuffixOffset, SuffixFieldWidth, row.fieldAfter);
    EXPECT_EQ(folder.readFile("Corvan.exe"), expected);
    EXPECT_EQ(readSuffixField(folder.pathOf("Corvan.exe")), row.suffix);
}

INSTANTIATE_TEST_SUITE_P(Fields, WriteSuffixField,
                         testing::Values(WriteCase{"ZipOverPak", "pak\xEE", "zip", "zip\0"s},
                                         WriteCase{"PakOverZip", "zip\0"s, "pak", "pak\0"s},
                                         WriteCase{"ShorterSuffixKeepsTheFourthByte", "pak\xEE",
                                                   "zi", "zi\0\xEE"s},
                                         WriteCase{"UpperCase", "pak\0"s, "ZIP", "ZIP\0"s},
                                         WriteCase{"SameSuffixAgain", "pak\0"s, "pak", "pak\0"s}),
                         [](const auto& info) { return info.param.name; });

TEST(ReadSuffixField, IgnoresTheByteBehindTheThirdLetter) {
    TempFolder folder;
    folder.writeFile("Corvan.exe", executableBytes("pakX"));
    EXPECT_EQ(readSuffixField(folder.pathOf("Corvan.exe")), "pak");
}

struct ShortTargetCase {
    const char* name;
    std::size_t size;
    std::string text;
};

class ShortTarget : public testing::TestWithParam<ShortTargetCase> {};

TEST_P(ShortTarget, ReadsWhatExistsAndIsNeverLengthened) {
    TempFolder folder;
    const std::string original = executableBytes("pak", GetParam().size);
    folder.writeFile("Corvan.exe", original);

    EXPECT_EQ(readSuffixField(folder.pathOf("Corvan.exe")), GetParam().text);
    {
        auto target = openTarget(folder.pathOf("Corvan.exe"));
        ASSERT_TRUE(target);
        EXPECT_FALSE(writeSuffixField(*target, "zip"));
    }
    EXPECT_EQ(folder.readFile("Corvan.exe"), original);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ShortTarget,
    testing::Values(ShortTargetCase{"Empty", 0, ""},
                    ShortTargetCase{"EndsBeforeTheField", SuffixOffset, ""},
                    ShortTargetCase{"EndsInsideTheField", SuffixOffset + 2, "pa"},
                    ShortTargetCase{"LacksOnlyTheZeroByte", SuffixOffset + 3, "pak"}),
    [](const auto& info) { return info.param.name; });

// An executable of another build holds something else at the offset: it is never patched.
class ForeignField : public testing::TestWithParam<std::string> {};

TEST_P(ForeignField, IsNeverOverwritten) {
    TempFolder folder;
    const std::string original = executableBytes(GetParam());
    folder.writeFile("Corvan.exe", original);
    {
        auto target = openTarget(folder.pathOf("Corvan.exe"));
        ASSERT_TRUE(target);
        EXPECT_FALSE(writeSuffixField(*target, "zip"));
    }
    EXPECT_EQ(folder.readFile("Corvan.exe"), original);
}

INSTANTIATE_TEST_SUITE_P(Fields, ForeignField,
                         testing::Values("\0\0\0\0"s, "\xD6\xD0\0"s, "*.*\0"s, "MZ\x90\0"s));

TEST(ReadOnlyTarget, ReadsAsEmptyAndCannotBeOpenedForWriting) {
    TempFolder folder;
    folder.writeFile("Corvan.exe", executableBytes("pak"));
    folder.makeReadOnly("Corvan.exe");

    EXPECT_EQ(readSuffixField(folder.pathOf("Corvan.exe")), "");
    EXPECT_FALSE(openTarget(folder.pathOf("Corvan.exe")));
}

TEST(MissingTarget, ReadsAsEmpty) {
    TempFolder folder;
    EXPECT_EQ(readSuffixField(folder.pathOf("Corvan.exe")), "");
    EXPECT_FALSE(folder.exists("Corvan.exe"));
}

}  // namespace
}  // namespace corvan
