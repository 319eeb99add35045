// The test harness's system part on Windows: CreateProcessW with pipes, every child in one Job
// object that ends them all when the test program ends, and the programs' named stop event in
// place of signals (Windows has none; a child without a console gets no Ctrl-C).
// winsock2.h before windows.h.
#include <winsock2.h>

#include <windows.h>

#include <psapi.h>
#include <tlhelp32.h>

#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>

#include "child_process.h"
#include "closed_port.h"
#include "set_environment.h"
#include "socket_wait.h"
#include "system_texts.h"

namespace testsupport {

const char* const kStopRequestName = "stop event";

namespace {

std::wstring widen(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end())).wstring();
}

// One argument as the C runtime's parser reads it back: quoted, with the backslashes before a
// quote doubled.
std::wstring quoted(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
        return arg;
    }
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(2 * backslashes, L'\\');
    out.push_back(L'"');
    return out;
}

// Closing the test program's last handle to it (at its end, however it ends) ends the children.
HANDLE children_job() {
    static const HANDLE job = [] {
        HANDLE j = ::CreateJobObjectW(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        ::SetInformationJobObject(j, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        return j;
    }();
    return job;
}

void close_handle(HANDLE& h) {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) {
        ::CloseHandle(h);
    }
    h = nullptr;
}

// The system's text for `code`, in UTF-8 and without its line end.
std::string error_text(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    const std::u8string utf8 = std::filesystem::path(std::wstring(text, n)).u8string();
    ::LocalFree(text);
    std::string out(utf8.begin(), utf8.end());
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) {
        out.pop_back();
    }
    return out;
}

} // namespace

std::string NoSuchPathText() {
    return error_text(ERROR_PATH_NOT_FOUND);
}

// A folder opened as a file is refused access.
std::string FolderReadText() {
    return error_text(ERROR_ACCESS_DENIED);
}

// Each pipe is drained by a thread of its own as the child writes: a pipe's buffer on Windows is
// a few kilobytes, and a child whose log nobody reads would block on it mid-test. What the
// threads read waits in a state they share, so a reader still held by a grandchild that kept the
// pipe open can be let go without touching freed memory.
struct PipeReaders {
    std::mutex lock;
    std::condition_variable arrived;
    std::string pending[2]; // read by the threads, not yet taken by Pump
    bool ended[2] = {false, false};

    void Drain(int which, HANDLE pipe) {
        char buffer[4096];
        for (;;) {
            DWORD got = 0;
            const bool ok = ::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr);
            std::lock_guard guard(lock);
            if (!ok || got == 0) {
                ended[which] = true; // the child's end is closed: the output is complete
                arrived.notify_all();
                return;
            }
            pending[which].append(buffer, got);
            arrived.notify_all();
        }
    }
};

struct Child::System {
    PROCESS_INFORMATION process{};
    HANDLE out = nullptr;
    HANDLE err = nullptr;
    std::wstring stop_event;
    std::shared_ptr<PipeReaders> readers = std::make_shared<PipeReaders>();
    std::thread threads[2];
    bool taken_end[2] = {false, false};
    std::set<DWORD> suspended; // the threads Suspend stopped, for Resume

    // Suspends every thread of the child not suspended yet; false when it found none. A thread
    // the child starts meanwhile shows in the next snapshot.
    bool SuspendNewThreads() {
        HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
        if (snapshot == INVALID_HANDLE_VALUE) {
            return false;
        }
        bool found = false;
        THREADENTRY32 entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = ::Thread32First(snapshot, &entry); more;
             more = ::Thread32Next(snapshot, &entry)) {
            if (entry.th32OwnerProcessID != process.dwProcessId ||
                suspended.count(entry.th32ThreadID) != 0) {
                continue;
            }
            HANDLE thread = ::OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID);
            if (thread == nullptr) {
                continue; // ended since the snapshot
            }
            if (::SuspendThread(thread) != static_cast<DWORD>(-1)) {
                suspended.insert(entry.th32ThreadID);
                found = true;
            }
            ::CloseHandle(thread);
        }
        ::CloseHandle(snapshot);
        return found;
    }

    void StartReaders() {
        for (int i = 0; i < 2; ++i) {
            threads[i] = std::thread(
                [state = readers, i, pipe = i == 0 ? out : err] { state->Drain(i, pipe); });
        }
    }
    // After the child's end: the readers end with its pipes, or are let go after a while.
    void EndReaders() {
        {
            std::unique_lock guard(readers->lock);
            readers->arrived.wait_for(guard, std::chrono::seconds(2),
                                      [this] { return readers->ended[0] && readers->ended[1]; });
        }
        for (int i = 0; i < 2; ++i) {
            bool ended = false;
            {
                std::lock_guard guard(readers->lock);
                ended = readers->ended[i];
            }
            if (ended) {
                threads[i].join();
                close_handle(i == 0 ? out : err);
            } else {
                threads[i].detach(); // its pipe stays open while it waits
            }
        }
    }
};

Child::Child(std::vector<std::string> args) : system_(std::make_unique<System>()) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE out_write = nullptr;
    HANDLE err_write = nullptr;
    if (!::CreatePipe(&system_->out, &out_write, &inherit, 0) ||
        !::CreatePipe(&system_->err, &err_write, &inherit, 0)) {
        throw std::runtime_error("CreatePipe");
    }
    ::SetHandleInformation(system_->out, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(system_->err, HANDLE_FLAG_INHERIT, 0);
    HANDLE nothing = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inherit, OPEN_EXISTING, 0, nullptr);

    std::wstring command;
    for (const auto& a : args) {
        command += (command.empty() ? L"" : L" ") + quoted(widen(a));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nothing;
    startup.hStdOutput = out_write;
    startup.hStdError = err_write;
    const std::wstring program = widen(args.at(0));
    const BOOL started = ::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE,
                                          CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, nullptr,
                                          &startup, &system_->process);
    close_handle(out_write);
    close_handle(err_write);
    close_handle(nothing);
    if (!started) {
        close_handle(system_->out);
        close_handle(system_->err);
        throw std::runtime_error("CreateProcessW failed: " + args[0]);
    }
    ::AssignProcessToJobObject(children_job(), system_->process.hProcess);
    system_->StartReaders();
    ::ResumeThread(system_->process.hThread);
    close_handle(system_->process.hThread);
    const std::wstring stem = std::filesystem::path(program).stem().wstring();
    system_->stop_event = stem + L"-stop-" + std::to_wstring(system_->process.dwProcessId);
}

Child::~Child() {
    if (system_->process.hProcess != nullptr) {
        ::TerminateProcess(system_->process.hProcess, 1);
        ::WaitForSingleObject(system_->process.hProcess, INFINITE);
        close_handle(system_->process.hProcess);
    }
    // The child is gone, so its ends of the pipes are closed and the readers come to an end.
    system_->EndReaders();
}

long long Child::Id() const {
    return static_cast<long long>(system_->process.dwProcessId);
}

void Child::Stop() {
    HANDLE event = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, system_->stop_event.c_str());
    if (event != nullptr) {
        ::SetEvent(event);
        ::CloseHandle(event);
    }
}

void Child::Signal(int sig) {
    if (sig == SIGINT || sig == SIGTERM) {
        Stop();
    } else if (system_->process.hProcess != nullptr) {
        ::TerminateProcess(system_->process.hProcess, static_cast<UINT>(128 + sig));
    }
}

void Child::Suspend() {
    if (system_->process.hProcess == nullptr) {
        return;
    }
    // Until a snapshot shows no thread left running: a thread started between two snapshots
    // could otherwise go on alone.
    for (int pass = 0; pass < 100 && system_->SuspendNewThreads(); ++pass) {
    }
}

void Child::Resume() {
    for (const DWORD id : std::exchange(system_->suspended, {})) {
        HANDLE thread = ::OpenThread(THREAD_SUSPEND_RESUME, FALSE, id);
        if (thread != nullptr) {
            ::ResumeThread(thread);
            ::CloseHandle(thread);
        }
    }
}

bool Child::OutputEnded() const {
    return system_->taken_end[0] && system_->taken_end[1];
}

bool Child::Pump(int timeoutMs) {
    PipeReaders& readers = *system_->readers;
    std::unique_lock guard(readers.lock);
    const auto something = [&] {
        for (int i = 0; i < 2; ++i) {
            if (!readers.pending[i].empty() || (readers.ended[i] && !system_->taken_end[i])) {
                return true;
            }
        }
        return false;
    };
    if (!readers.arrived.wait_for(guard, std::chrono::milliseconds(timeoutMs), something)) {
        return false;
    }
    out_text_ += std::exchange(readers.pending[0], {});
    err_text_ += std::exchange(readers.pending[1], {});
    for (int i = 0; i < 2; ++i) {
        system_->taken_end[i] = readers.ended[i];
    }
    return true;
}

int Child::Reap() {
    ::WaitForSingleObject(system_->process.hProcess, INFINITE);
    DWORD status = 0;
    ::GetExitCodeProcess(system_->process.hProcess, &status);
    PROCESS_MEMORY_COUNTERS memory{};
    if (::K32GetProcessMemoryInfo(system_->process.hProcess, &memory, sizeof memory)) {
        peak_kib_ = memory.PeakWorkingSetSize / 1024;
    }
    close_handle(system_->process.hProcess);
    return static_cast<int>(status);
}

std::uint16_t ClosedLoopbackPort() {
    static const bool started = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) {
        return 0;
    }
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    int size = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    ::closesocket(s);
    return ntohs(address.sin_port);
}

bool SetEnvironment(const std::string& name, const std::string& value) {
    return ::_putenv_s(name.c_str(), value.c_str()) == 0;
}

bool SocketReadable(std::intptr_t socket, int ms) {
    WSAPOLLFD p{};
    p.fd = static_cast<SOCKET>(socket);
    p.events = POLLRDNORM;
    return ::WSAPoll(&p, 1, ms) > 0;
}

} // namespace testsupport
