// What the emulator asks of the operating system, one file per system (platform_posix.cpp,
// platform_win32.cpp; the allocator's part: memory_glibc.cpp, memory_other.cpp), so the server
// and the program read the same everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace crateemu::platform {

// The program's arguments in UTF-8 (on Windows read again from the UTF-16 command line, since
// `argv` there is in the console's code page).
std::vector<std::string> utf8_arguments(int argc, char** argv);

// The folder the running program's file lies in, in UTF-8; empty when the system does not say.
std::string program_folder();

// Standard output and error as bytes: "\n" stays "\n" for a peer reading them through a pipe.
void binary_standard_streams();

// Room for `wanted` open sockets; the number allowed, at least `wanted` where the system sets no
// such limit.
std::size_t raise_socket_limit(std::size_t wanted);

std::tm utc_time(std::time_t seconds);

// The whole file at `utf8_path` in `text`, read into one buffer of its size where it has one (the
// text is the largest thing held while a scenario is built); empty on success, else the
// system's reason, or too_large_text() for a file (or a pipe) of more than `max_bytes`.
std::string read_file(const std::string& utf8_path, std::string& text, std::size_t max_bytes);
inline std::string too_large_text(std::size_t max_bytes) {
    return "larger than " + std::to_string(max_bytes >> 20) + " MiB";
}

// One send on a non-blocking socket that never raises a signal. Bytes sent (>= 0), kWouldBlock
// when the socket's buffer is full, kFailed with `error` set when the connection is broken.
inline constexpr long kWouldBlock = -1;
inline constexpr long kFailed = -2;
long send_some(std::intptr_t socket, const std::byte* bytes, std::size_t size, std::string& error);

// True when the peer has closed its side or the connection broke, false while it is open
// (bytes waiting or not). Does not block.
bool peer_gone(std::intptr_t socket);

// Hands what the allocator keeps in its free lists back to the system, where the allocator
// keeps freed memory for the process (glibc); elsewhere nothing.
void return_free_memory();

// Stop requests to the program: SIGINT and SIGTERM on Linux; on Windows the console's events
// (Ctrl-C, Ctrl-Break, console closed, logoff, shutdown) and the named event
// "crate-emulator-stop-<pid>". Armed before any thread starts, so that none takes them.
// The stop requests as the help names them.
const char* stop_request_names();

class StopRequests {
public:
    StopRequests();
    ~StopRequests();
    StopRequests(const StopRequests&) = delete;
    StopRequests& operator=(const StopRequests&) = delete;

    // Blocks until a request comes; its name for the log ("SIGTERM", "CTRL_C_EVENT"...).
    std::string wait();
    // The program has stopped serving: on Windows the system may end the process now.
    void done();
};

} // namespace crateemu::platform
