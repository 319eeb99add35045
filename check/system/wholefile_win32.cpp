/*
 * Carries out the steps of writing a whole file with Win32 calls on one handle. Create opens the
 * handle, Write may take part of the bytes and says how many, and Close flushes before it lets go.
 * Replace and Remove work on paths and do not touch the handle. Failures come back as the system's
 * message with its number, success as nullopt.
 */
#include <windows.h>

#include <climits>

#include "output/wholefile.h"

namespace check {

namespace {

// The system's message for `error`, in UTF-8, with its number.
std::string SystemText(DWORD error) {
    wchar_t* text = nullptr;
    // The system allocates the buffer and stores its address in `text`, hence the cast. Inserts
    // are ignored because no arguments are passed to fill them.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string utf8;
    if (length > 0 && text != nullptr) {
        // The first call measures and the second fills; an explicit length keeps a terminating
        // zero out of the string.
        const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                             nullptr, nullptr);
        utf8.resize(static_cast<std::size_t>(size));
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), utf8.data(), size, nullptr,
                            nullptr);
        // System messages end in a full stop and a line break; without them the number follows
        // directly, as in "Access is denied (5)".
        while (!utf8.empty() && (utf8.back() == '\n' || utf8.back() == '\r' || utf8.back() == ' ' ||
                                 utf8.back() == '.')) {
            utf8.pop_back();
        }
    }
    LocalFree(text);
    return (utf8.empty() ? std::string("system error") : utf8) + " (" + std::to_string(error) + ")";
}

// The system's own calls: the C runtime's buffered writes and close do not report every failure
// of a full disk, which would keep a truncated file.
class WindowsFiles : public FileSystem {
public:
    ~WindowsFiles() override {
        if (file_ != INVALID_HANDLE_VALUE) {
            CloseHandle(file_);
        }
    }
    std::optional<std::string> Create(const std::filesystem::path& path) override {
        // Share mode 0 keeps others from opening the file while it is being written.
        file_ = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file_ == INVALID_HANDLE_VALUE) {
            return SystemText(GetLastError());
        }
        return std::nullopt;
    }
    std::optional<std::string> Write(std::string_view bytes, std::size_t& written) override {
        // WriteFile counts in 32 bits, so a larger buffer goes in parts: of 3 GiB, at most
        // 2147483647 bytes are offered in one call.
        const auto size = static_cast<DWORD>(bytes.size() > INT_MAX ? INT_MAX : bytes.size());
        DWORD done = 0;
        if (!WriteFile(file_, bytes.data(), size, &done, nullptr)) {
            return SystemText(GetLastError());
        }
        written = done;
        return std::nullopt;
    }
    std::optional<std::string> Close() override {
        const HANDLE file = file_;
        file_ = INVALID_HANDLE_VALUE;
        // What the system still holds for the file must reach the disk before it counts.
        const bool flushed = FlushFileBuffers(file) != 0;
        // Taken at once, since CloseHandle may overwrite the thread's last error. The handle is
        // closed even when the flush failed.
        const DWORD flush_error = flushed ? 0 : GetLastError();
        if (!CloseHandle(file)) {
            return SystemText(GetLastError());
        }
        if (!flushed) {
            return SystemText(flush_error);
        }
        return std::nullopt;
    }
    std::optional<std::string> Replace(const std::filesystem::path& from,
                                       const std::filesystem::path& to) override {
        // Write-through makes the call return only after the move has reached the disk.
        if (!MoveFileExW(from.c_str(), to.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return SystemText(GetLastError());
        }
        return std::nullopt;
    }
    void Remove(const std::filesystem::path& path) override { DeleteFileW(path.c_str()); }

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
};

} // namespace

std::unique_ptr<FileSystem> SystemFiles() {
    return std::make_unique<WindowsFiles>();
}

} // namespace check
