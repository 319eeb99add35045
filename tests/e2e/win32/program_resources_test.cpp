// The resources of ltr11-synch-test.exe as Windows reads them: the manifest the loader builds the
// program's activation context from (and so which Common Controls it gets), the icon the shell
// shows for the file and its shortcut, the version of its file properties, and the subsystem that
// decides whether a console opens beside the window. The program is the one built beside this
// test.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "resources.h"

#ifndef SYNCTEST_EXPECTED_VERSION
#error "SYNCTEST_EXPECTED_VERSION (the project version, MAJOR.MINOR.BUILD) must be defined"
#endif

namespace {

std::wstring ProgramPath() {
    std::wstring self(MAX_PATH, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    return self.substr(0, self.find_last_of(L"\\/") + 1) + L"ltr11-synch-test.exe";
}

struct ModuleCloser {
    void operator()(HMODULE module) const { FreeLibrary(module); }
};
using Module = std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleCloser>;

class ProgramResources : public ::testing::Test {
protected:
    void SetUp() override {
        program = ProgramPath();
        module.reset(LoadLibraryExW(program.c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
        ASSERT_NE(module, nullptr)
            << "cannot open the program's resources, error " << GetLastError();
    }

    // The bytes of one resource, empty when there is none.
    std::string Resource(LPCWSTR type, LPCWSTR name) const {
        HRSRC found = FindResourceW(module.get(), name, type);
        if (found == nullptr) {
            return {};
        }
        HGLOBAL loaded = LoadResource(module.get(), found);
        const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
        if (data == nullptr) {
            return {};
        }
        return std::string(static_cast<const char*>(data), SizeofResource(module.get(), found));
    }

    std::wstring program;
    Module module;
};

TEST_F(ProgramResources, ManifestAsksForCommonControls6AsInvokerWithoutDpiAwareness) {
    const std::string manifest = Resource(RT_MANIFEST, MAKEINTRESOURCEW(1));
    ASSERT_FALSE(manifest.empty()) << "no manifest resource 1";
    EXPECT_TRUE(std::regex_search(
        manifest, std::regex(R"(<assemblyIdentity[^>]*name="Microsoft\.Windows\.Common-Controls")"
                             R"([^>]*version="6\.0\.0\.0")")))
        << manifest;
    EXPECT_TRUE(std::regex_search(manifest,
                                  std::regex(R"(<requestedExecutionLevel[^>]*level="asInvoker")")))
        << manifest;
    // The window's layout is in fixed pixels: it must not declare itself DPI-aware.
    EXPECT_FALSE(std::regex_search(manifest, std::regex(R"(<dpiAwareness)"))) << manifest;
    std::smatch aware;
    if (std::regex_search(manifest, aware, std::regex(R"(<dpiAware[^>]*>([^<]*)</dpiAware>)"))) {
        EXPECT_EQ(aware[1].str(), "false") << manifest;
    }
}

// The loader builds an activation context from the manifest; inside it comctl32 is the
// side-by-side assembly of Common Controls 6, not the system folder's version 5. A manifest the
// system cannot read, or one whose dependency names no installed assembly, fails here whatever
// its text looks like. (The assembly's own DllGetVersion is no proof: Wine's copy answers 5.)
TEST_F(ProgramResources, ManifestGivesTheProgramCommonControls6) {
    ACTCTXW context{};
    context.cbSize = sizeof context;
    context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    context.lpSource = program.c_str();
    context.lpResourceName = MAKEINTRESOURCEW(1);
    HANDLE activation = CreateActCtxW(&context);
    ASSERT_NE(activation, INVALID_HANDLE_VALUE) << "error " << GetLastError();
    ULONG_PTR cookie = 0;
    ASSERT_TRUE(ActivateActCtx(activation, &cookie));
    ACTCTX_SECTION_KEYED_DATA redirect{};
    redirect.cbSize = sizeof redirect;
    const bool redirected = FindActCtxSectionStringW(
        0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION, L"comctl32.dll", &redirect);
    HMODULE comctl = LoadLibraryW(L"comctl32.dll");
    std::wstring path(MAX_PATH, L'\0');
    if (comctl != nullptr) {
        path.resize(GetModuleFileNameW(comctl, path.data(), static_cast<DWORD>(path.size())));
        FreeLibrary(comctl);
    }
    DeactivateActCtx(0, cookie);
    ReleaseActCtx(activation);
    EXPECT_TRUE(redirected) << "the manifest does not redirect comctl32.dll";
    ASSERT_NE(comctl, nullptr);
    std::transform(path.begin(), path.end(), path.begin(), towlower);
    EXPECT_NE(path.find(L"microsoft.windows.common-controls_6595b64144ccf1df_6.0."),
              std::wstring::npos)
        << std::string(path.begin(), path.end());
}

#pragma pack(push, 2)
struct GroupIconEntry {
    BYTE width;  // 0 means 256
    BYTE height; // 0 means 256
    BYTE colors;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytes;
    WORD id;
};
struct GroupIconHeader {
    WORD reserved;
    WORD type; // 1: icons
    WORD count;
};
#pragma pack(pop)

// Every size the icon is rendered at, in 32-bit colour, and an image the system draws with
// something in it (a broken conversion gives a blank or a missing image).
TEST_F(ProgramResources, IconHoldsEveryRenderedSizeInFullColour) {
    const std::string group = Resource(RT_GROUP_ICON, MAKEINTRESOURCEW(SYNCTEST_ICON_PROGRAM));
    ASSERT_GE(group.size(), sizeof(GroupIconHeader)) << "no icon group " << SYNCTEST_ICON_PROGRAM;
    GroupIconHeader header;
    std::memcpy(&header, group.data(), sizeof header);
    ASSERT_EQ(header.type, 1);
    ASSERT_EQ(group.size(), sizeof header + header.count * sizeof(GroupIconEntry));
    std::set<int> sizes;
    for (WORD i = 0; i < header.count; ++i) {
        GroupIconEntry entry;
        std::memcpy(&entry, group.data() + sizeof header + i * sizeof entry, sizeof entry);
        const int width = entry.width == 0 ? 256 : entry.width;
        const int height = entry.height == 0 ? 256 : entry.height;
        EXPECT_EQ(width, height);
        EXPECT_EQ(entry.bitCount, 32) << width << " pixels";
        sizes.insert(width);
    }
    EXPECT_EQ(sizes, (std::set<int>{16, 24, 32, 48, 64, 128, 256}));

    for (const int size : {16, 32, 48, 256}) {
        SCOPED_TRACE(size);
        HICON icon =
            static_cast<HICON>(LoadImageW(module.get(), MAKEINTRESOURCEW(SYNCTEST_ICON_PROGRAM),
                                          IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
        ASSERT_NE(icon, nullptr) << "error " << GetLastError();
        // Drawn on white and on black: where the icon covers the background, the two differ
        // nowhere; where it is transparent they differ. Some of each must be there.
        std::vector<std::uint32_t> onWhite, onBlack;
        for (auto* pixels : {&onWhite, &onBlack}) {
            BITMAPINFO info{};
            info.bmiHeader.biSize = sizeof info.bmiHeader;
            info.bmiHeader.biWidth = size;
            info.bmiHeader.biHeight = -size;
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 32;
            void* bits = nullptr;
            HDC dc = CreateCompatibleDC(nullptr);
            HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
            ASSERT_NE(bitmap, nullptr);
            HGDIOBJ old = SelectObject(dc, bitmap);
            RECT all{0, 0, size, size};
            FillRect(dc, &all,
                     static_cast<HBRUSH>(
                         GetStockObject(pixels == &onWhite ? WHITE_BRUSH : BLACK_BRUSH)));
            EXPECT_TRUE(DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL));
            GdiFlush();
            const auto* data = static_cast<const std::uint32_t*>(bits);
            pixels->assign(data, data + size * size);
            SelectObject(dc, old);
            DeleteObject(bitmap);
            DeleteDC(dc);
        }
        DestroyIcon(icon);
        std::size_t covered = 0;
        for (std::size_t i = 0; i < onWhite.size(); ++i) {
            covered += (onWhite[i] & 0xFFFFFFu) == (onBlack[i] & 0xFFFFFFu) ? 1 : 0;
        }
        EXPECT_GT(covered, onWhite.size() / 4) << "the icon draws almost nothing";
        EXPECT_LT(covered, onWhite.size()) << "the icon has no transparent corner";
    }
}

std::wstring VersionString(const std::vector<char>& block, const wchar_t* name) {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || length == 0) {
        return {};
    }
    return std::wstring(static_cast<const wchar_t*>(value), length - 1);
}

TEST_F(ProgramResources, VersionInfoCarriesTheProjectVersion) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "no VERSIONINFO, error " << GetLastError();
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(program.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    const std::string expected = SYNCTEST_EXPECTED_VERSION;
    const auto dot = expected.find('.');
    const auto second = expected.find('.', dot + 1);
    const DWORD major = static_cast<DWORD>(std::stoul(expected.substr(0, dot)));
    const DWORD minor = static_cast<DWORD>(std::stoul(expected.substr(dot + 1, second - dot - 1)));
    const DWORD build = static_cast<DWORD>(std::stoul(expected.substr(second + 1)));
    EXPECT_EQ(fixed->dwFileVersionMS, (major << 16) | minor);
    EXPECT_EQ(fixed->dwProductVersionMS, (major << 16) | minor);
    EXPECT_EQ(fixed->dwFileVersionLS, build << 16);
    EXPECT_EQ(fixed->dwProductVersionLS, build << 16);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    const std::wstring wide(expected.begin(), expected.end());
    EXPECT_EQ(VersionString(block, L"ProductVersion"), wide);
    EXPECT_EQ(VersionString(block, L"FileVersion"), wide);
    EXPECT_EQ(VersionString(block, L"ProductName"), L"ltr11-synch-test");
    EXPECT_EQ(VersionString(block, L"OriginalFilename"), L"ltr11-synch-test.exe");
    EXPECT_FALSE(VersionString(block, L"FileDescription").empty());
}

// Started from the shell or the Start menu, a console program gets a console window beside its
// own; a Windows program does not.
TEST_F(ProgramResources, ProgramIsAWindowsProgramNotAConsoleOne) {
    std::ifstream file(std::filesystem::path(program), std::ios::binary);
    ASSERT_TRUE(file);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), sizeof(IMAGE_DOS_HEADER));
    IMAGE_DOS_HEADER dos;
    std::memcpy(&dos, bytes.data(), sizeof dos);
    ASSERT_EQ(dos.e_magic, IMAGE_DOS_SIGNATURE);
    ASSERT_GT(dos.e_lfanew, 0);
    ASSERT_LE(static_cast<std::size_t>(dos.e_lfanew) + sizeof(IMAGE_NT_HEADERS64), bytes.size());
    IMAGE_NT_HEADERS64 nt;
    std::memcpy(&nt, bytes.data() + dos.e_lfanew, sizeof nt);
    ASSERT_EQ(nt.Signature, static_cast<DWORD>(IMAGE_NT_SIGNATURE));
    EXPECT_EQ(nt.OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

} // namespace
