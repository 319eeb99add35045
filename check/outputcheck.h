// Standard output that remembers why a write failed: a full disk, /dev/full or a reader that
// went away must not end in exit status 0 with a report nobody got. While an object lives,
// std::cout writes through it to file descriptor 1.
#pragma once

#include <array>
#include <optional>
#include <streambuf>
#include <string>

namespace check {

class StandardOutput {
public:
    StandardOutput();
    ~StandardOutput(); // flushes and hands std::cout its own buffer back
    StandardOutput(const StandardOutput&) = delete;
    StandardOutput& operator=(const StandardOutput&) = delete;

    // Flushes; the reason when any of the output could not be written.
    std::optional<std::string> Failure();

private:
    class Buffer : public std::streambuf {
    public:
        int Error() const { return error_; }
        bool Drain();

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* text, std::streamsize count) override;
        int sync() override;

    private:
        std::array<char, 64 * 1024> bytes_{};
        std::size_t used_ = 0;
        int error_ = 0; // the first failure's errno; output after it is dropped
    };

    Buffer buffer_;
    std::streambuf* previous_ = nullptr;
};

} // namespace check
