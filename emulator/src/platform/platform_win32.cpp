// The emulator on Windows: UTF-16 at the system's edge, UTF-8 inside; Winsock; the console's
// control events and a named event in place of signals.
// winsock2.h before windows.h, and windows.h before the headers that build on it.
#include <winsock2.h>

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "platform/platform.h"

namespace crateemu::platform {
namespace {

// Asks for the length first, then converts into a string of exactly that size. As `size` leaves
// out the terminator, no zero character ends up in the result.
std::string narrow(const wchar_t* text, int size) {
    if (size <= 0) {
        return {};
    }
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(std::max(n, 0)), '\0');
    if (n > 0) {
        ::WideCharToMultiByte(CP_UTF8, 0, text, size, out.data(), n, nullptr, nullptr);
    }
    return out;
}

std::wstring widen(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    // The call takes an int length, so longer text is cut at INT_MAX instead of wrapping to a
    // negative size.
    const int size = static_cast<int>(std::min<std::size_t>(text.size(), INT_MAX));
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(std::max(n, 0)), L'\0');
    if (n > 0) {
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), n);
    }
    return out;
}

// The system's own text for a Windows error code, without its line end.
std::string error_text(DWORD code) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through the cast
    // pointer, so it has to go back through LocalFree. On failure the pointer stays null, which
    // LocalFree accepts.
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out = n > 0 ? narrow(text, static_cast<int>(n)) : std::string();
    ::LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) {
        out.pop_back();
    }
    // Codes the system has no text for still give a reason, such as "error 12345", so that a
    // failure never comes back as an empty string, which read_file's callers take for success.
    return out.empty() ? "error " + std::to_string(code) : out;
}

// CreateFileW reports failure as INVALID_HANDLE_VALUE and CreateEventW as null, so neither value
// may be closed.
struct HandleCloser {
    void operator()(HANDLE h) const {
        if (h != nullptr && h != INVALID_HANDLE_VALUE) {
            ::CloseHandle(h);
        }
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// The console handler runs on a thread of the system's; it reaches the waiting main thread
// through these. Process-wide, as the handler is.
HANDLE g_requested = nullptr;
// Set by done() to release a handler held in on_console_event.
HANDLE g_stopped = nullptr;
// The event's number plus one, since CTRL_C_EVENT is itself 0; 0 means that no console event has
// come.
std::atomic<DWORD> g_console_event{0};

BOOL WINAPI on_console_event(DWORD event) {
    // Stored before the event is set, so that the woken wait() finds the number to name.
    g_console_event.store(event + 1);
    ::SetEvent(g_requested);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        // The process ends as soon as this returns: hold it until the server has closed its
        // connections (the system allows a few seconds).
        ::WaitForSingleObject(g_stopped, 4500);
    }
    // Tells the system the event is dealt with; otherwise the default handler would run next and
    // end the process.
    return TRUE;
}

const char* console_event_name(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
        return "CTRL_C_EVENT";
    case CTRL_BREAK_EVENT:
        return "CTRL_BREAK_EVENT";
    case CTRL_CLOSE_EVENT:
        return "CTRL_CLOSE_EVENT";
    case CTRL_LOGOFF_EVENT:
        return "CTRL_LOGOFF_EVENT";
    case CTRL_SHUTDOWN_EVENT:
        return "CTRL_SHUTDOWN_EVENT";
    default:
        return "console event";
    }
}

// Owned and closed by the destructor, unlike the two raw handles above, which the handler may
// still be using.
Handle g_named_stop;

} // namespace

std::vector<std::string> utf8_arguments(int argc, char** argv) {
    int n = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &n);
    // Falls back to the arguments as the C runtime gave them, in whatever code page that is.
    if (wide == nullptr) {
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> args;
    for (int i = 0; i < n; ++i) {
        args.push_back(narrow(wide[i], static_cast<int>(wcslen(wide[i]))));
    }
    ::LocalFree(wide);
    return args;
}

void binary_standard_streams() {
    // What is already buffered goes out in the old mode, before the switch to bytes.
    std::fflush(stdout);
    std::fflush(stderr);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

// Windows sets no per-process limit on sockets.
std::size_t raise_socket_limit(std::size_t wanted) {
    return wanted;
}

std::tm utc_time(std::time_t seconds) {
    std::tm utc{};
    // Microsoft's gmtime_s takes the result first and the time second, the reverse of gmtime_r.
    gmtime_s(&utc, &seconds);
    return utc;
}

std::string read_file(const std::string& utf8_path, std::string& text, std::size_t max_bytes) {
    // Sharing for reading alone: the open fails while another program has the file open for
    // writing, and nobody can start writing during the read.
    const Handle file(::CreateFileW(widen(utf8_path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        return error_text(::GetLastError());
    }
    std::string all;
    LARGE_INTEGER size{};
    // Something without a size skips the reservation and is bounded by the check in the loop.
    if (::GetFileSizeEx(file.get(), &size)) {
        if (static_cast<unsigned long long>(size.QuadPart) > max_bytes) {
            return too_large_text(max_bytes);
        }
        all.reserve(static_cast<std::size_t>(size.QuadPart));
    }
    char buffer[64 * 1024];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) {
            return error_text(::GetLastError());
        }
        // A successful read of no bytes is the end of the file.
        if (got == 0) {
            break;
        }
        all.append(buffer, got);
        if (all.size() > max_bytes) { // a pipe or a growing file
            return too_large_text(max_bytes);
        }
    }
    // Handed over after the last read, so a failure leaves the caller's text untouched.
    text = std::move(all);
    return {};
}

long send_some(std::intptr_t socket, const std::byte* bytes, std::size_t size, std::string& error) {
    // The length is an int here: a larger buffer is sent in part, and the returned count tells the
    // caller how far it got.
    const int n = ::send(static_cast<SOCKET>(socket), reinterpret_cast<const char*>(bytes),
                         static_cast<int>(std::min<std::size_t>(size, INT_MAX)), 0);
    if (n != SOCKET_ERROR) {
        return n;
    }
    const int why = ::WSAGetLastError();
    if (why == WSAEWOULDBLOCK) {
        return kWouldBlock;
    }
    error = error_text(static_cast<DWORD>(why));
    return kFailed;
}

// The socket is non-blocking already (the session makes it so): no MSG_DONTWAIT here.
bool peer_gone(std::intptr_t socket) {
    char byte = 0;
    // Peeking leaves a waiting byte for the real reader; 0 is an orderly close.
    const int n = ::recv(static_cast<SOCKET>(socket), &byte, 1, MSG_PEEK);
    if (n == 0) {
        return true;
    }
    return n == SOCKET_ERROR && ::WSAGetLastError() != WSAEWOULDBLOCK;
}

const char* stop_request_names() {
    return "Ctrl-C, Ctrl-Break, or the event crate-emulator-stop-<pid> set";
}

StopRequests::StopRequests() {
    // Both events are manual-reset and start unset, so once set they stay so, even if set before
    // anyone waits. They must exist before the handler is registered below, since it may run at
    // once on another thread.
    g_requested = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_stopped = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const std::wstring name = L"crate-emulator-stop-" + std::to_wstring(::GetCurrentProcessId());
    // Named by process id so that another process can open it and ask this one to stop. If it
    // can't be made, the handle is null and wait() does without it.
    g_named_stop.reset(::CreateEventW(nullptr, TRUE, FALSE, name.c_str()));
    ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

StopRequests::~StopRequests() {
    ::SetConsoleCtrlHandler(on_console_event, FALSE);
    g_named_stop.reset();
    // The two process-wide events stay: a console handler still running may wait on them.
}

std::string StopRequests::wait() {
    HANDLE waits[2] = {g_requested, g_named_stop.get()};
    // A null handle would make the whole wait fail, so without the named event just the first is
    // waited for.
    const DWORD count = g_named_stop ? 2 : 1;
    const DWORD which = ::WaitForMultipleObjects(count, waits, FALSE, INFINITE);
    // If both are set, the wait reports the lower index, so a console event is named in
    // preference.
    if (which == WAIT_OBJECT_0 + 1) {
        return "stop event";
    }
    const DWORD event = g_console_event.load();
    // Takes off the one that on_console_event added.
    return event != 0 ? console_event_name(event - 1) : "stop";
}

// Lets a close, logoff or shutdown handler return before its 4500 ms are up, after which the
// system ends the process.
void StopRequests::done() {
    ::SetEvent(g_stopped);
}

std::string program_folder() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (n == 0) {
            return {};
        }
        // A name that doesn't fit is cut and the call returns the full buffer size, so only a
        // smaller count is a whole name. Otherwise the buffer doubles, 260 to 520 and so on.
        if (n < name.size()) {
            name.resize(n);
            break;
        }
        name.resize(name.size() * 2);
    }
    // u8string gives char8_t characters, which are copied one by one into the plain string.
    const std::u8string folder = std::filesystem::path(name).parent_path().u8string();
    return std::string(folder.begin(), folder.end());
}

} // namespace crateemu::platform
