/*
 * Carries out the steps of writing a whole file with plain POSIX calls. One object holds one
 * descriptor at a time: Create opens it, Write and Close use it, while Replace and Remove work on
 * paths alone. A step that reports failure returns the system's message, and nullopt means
 * success.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "output/wholefile.h"

namespace check {

namespace {

std::string SystemText(int error) {
    return std::strerror(error);
}

class PosixFiles : public FileSystem {
public:
    ~PosixFiles() override {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    std::optional<std::string> Create(const std::filesystem::path& path) override {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            return SystemText(errno);
        }
        return std::nullopt;
    }
    // May take fewer bytes than offered; `written` tells the caller how far it got.
    std::optional<std::string> Write(std::string_view bytes, std::size_t& written) override {
        while (true) {
            const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n >= 0) {
                written = static_cast<std::size_t>(n);
                return std::nullopt;
            }
            // A signal that arrives before any byte is written only interrupts the call, so it is
            // tried again.
            if (errno != EINTR) {
                return SystemText(errno);
            }
        }
    }
    std::optional<std::string> Close() override {
        const int fd = fd_;
        // Cleared before the close, so the destructor cannot close the same number a second time.
        fd_ = -1;
        if (::close(fd) != 0) {
            return SystemText(errno);
        }
        return std::nullopt;
    }
    std::optional<std::string> Replace(const std::filesystem::path& from,
                                       const std::filesystem::path& to) override {
        if (std::rename(from.c_str(), to.c_str()) != 0) {
            return SystemText(errno);
        }
        return std::nullopt;
    }
    void Remove(const std::filesystem::path& path) override { ::unlink(path.c_str()); }

private:
    int fd_ = -1;
};

} // namespace

std::unique_ptr<FileSystem> SystemFiles() {
    return std::make_unique<PosixFiles>();
}

} // namespace check
