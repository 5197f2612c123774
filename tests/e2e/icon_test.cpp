#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "driver.hpp"
#include "platform/unicode.hpp"

// The program's icon as Windows takes it out of the built file, at each size the icon holds: the
// window loads it with LoadImage, Explorer's views and the shell's dialogs with the sized
// ExtractIcon. The frames are PNG inside the icon; a loader that cannot read them shows nothing,
// and one that drops their transparency shows a square.
namespace corvan::e2e {
namespace {

constexpr const wchar_t* IconName = L"DEFAULT_ICON";
// Every size the icon holds; each was drawn for its size.
constexpr int IconSizes[] = {16, 24, 32, 48, 256};

// The built program, opened for its resources only.
class ProgramResources {
  public:
    ProgramResources()
        : path_{toWide(toolBuildPath())},
          module_{LoadLibraryExW(path_.c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)} {}
    ~ProgramResources() {
        if (module_ != nullptr) {
            FreeLibrary(module_);
        }
    }
    ProgramResources(const ProgramResources&) = delete;
    ProgramResources& operator=(const ProgramResources&) = delete;

    const std::wstring& path() const { return path_; }
    HMODULE module() const { return module_; }

  private:
    std::wstring path_;
    HMODULE module_;
};

const unsigned char* resourceBytes(HMODULE module, HRSRC resource, DWORD atLeast) {
    if (resource == nullptr || SizeofResource(module, resource) < atLeast) {
        return nullptr;
    }
    return static_cast<const unsigned char*>(LockResource(LoadResource(module, resource)));
}

// The width of the frame Windows picks from the icon for `size`, as the frame's own header says:
// a PNG's IHDR or a bitmap's BITMAPINFOHEADER. 0 when there is none.
int widthOfFramePickedFor(HMODULE module, int size) {
    const unsigned char* directory =
        resourceBytes(module, FindResourceW(module, IconName, RT_GROUP_ICON), 6);
    if (directory == nullptr) {
        return 0;
    }
    const int id = LookupIconIdFromDirectoryEx(const_cast<PBYTE>(directory), TRUE, size, size,
                                               LR_DEFAULTCOLOR);
    const unsigned char* frame =
        resourceBytes(module, FindResourceW(module, MAKEINTRESOURCEW(id), RT_ICON), 24);
    if (frame == nullptr) {
        return 0;
    }
    constexpr unsigned char PngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (std::equal(std::begin(PngSignature), std::end(PngSignature), frame)) {
        return frame[16] << 24 | frame[17] << 16 | frame[18] << 8 | frame[19];  // big-endian
    }
    BITMAPINFOHEADER header;
    std::memcpy(&header, frame, sizeof header);
    return header.biWidth;
}

HICON loadImage(const ProgramResources& program, int size) {
    return static_cast<HICON>(LoadImageW(program.module(), IconName, IMAGE_ICON, size, size, 0));
}

HICON extractIcon(const ProgramResources& program, int size) {
    HICON icon = nullptr;
    UINT id = 0;
    return PrivateExtractIconsW(program.path().c_str(), 0, size, size, &icon, &id, 1, 0) == 1
               ? icon
               : nullptr;
}

struct Loader {
    const char* name;
    HICON (*load)(const ProgramResources& program, int size);
};

// The width and height of the icon's colour bitmap; 0 by 0 for an icon without one.
SIZE bitmapSizeOf(HICON icon) {
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) {
        return {};
    }
    BITMAP bitmap{};
    if (info.hbmColor != nullptr) {
        GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
        DeleteObject(info.hbmColor);
    }
    DeleteObject(info.hbmMask);
    return {bitmap.bmWidth, bitmap.bmHeight};
}

class ProgramIcon : public DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        ASSERT_NE(program_.module(), nullptr) << "cannot open " << toolBuildPath();
    }

    ProgramResources program_;
};

class ProgramIconFrame : public ProgramIcon, public testing::WithParamInterface<int> {};

TEST_P(ProgramIconFrame, IsDrawnForItsSize) {
    const int size = GetParam();
    EXPECT_EQ(widthOfFramePickedFor(program_.module(), size), size);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ProgramIconFrame, testing::ValuesIn(IconSizes),
                         [](const auto& info) { return std::to_string(info.param); });

class ProgramIconLoaded : public ProgramIcon,
                          public testing::WithParamInterface<std::tuple<Loader, int>> {};

// Drawn on black and on white, the icon keeps its own colours where it is opaque and lets the
// background through around it.
TEST_P(ProgramIconLoaded, ShowsItsFrameWithItsTransparency) {
    const auto& [loader, size] = GetParam();
    HICON icon = loader.load(program_, size);
    ASSERT_NE(icon, nullptr) << loader.name << " at " << size << " px: error " << GetLastError();
    const SIZE bitmap = bitmapSizeOf(icon);
    EXPECT_EQ(bitmap.cx, size);
    EXPECT_EQ(bitmap.cy, size);
    const std::vector<DWORD> onBlack = renderedIcon(icon, size, size, RGB(0, 0, 0));
    const std::vector<DWORD> onWhite = renderedIcon(icon, size, size, RGB(255, 255, 255));
    DestroyIcon(icon);
    int opaque = 0;
    int clear = 0;
    for (std::size_t pixel = 0; pixel < onBlack.size(); ++pixel) {
        opaque += onBlack[pixel] == onWhite[pixel];
        clear += onBlack[pixel] == 0x000000 && onWhite[pixel] == 0xFFFFFF;
    }
    EXPECT_GE(opaque, size * size / 4) << "the drawing is missing or see-through";
    EXPECT_GT(clear, 0) << "the transparency is lost";
}

INSTANTIATE_TEST_SUITE_P(Sizes, ProgramIconLoaded,
                         testing::Combine(testing::Values(Loader{"LoadImage", loadImage},
                                                          Loader{"ExtractIcon", extractIcon}),
                                          testing::ValuesIn(IconSizes)),
                         [](const auto& info) {
                             return std::get<0>(info.param).name +
                                    std::to_string(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace corvan::e2e
