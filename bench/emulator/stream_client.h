// A client of the emulator for benchmarks that costs next to nothing per word: the opening
// requests of an LTR11, then Data frames walked header by header with their pairs skipped
// unread, so that what the reading side spends is the socket's copy and little else. The
// emulator and the raw writer it is compared with are read by this same walker.
#pragma once

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "ltrapidefine.h"
#include "wire/codec.h"

namespace bench {

using SteadyClock = std::chrono::steady_clock;

inline double SecondsBetween(SteadyClock::time_point a, SteadyClock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

inline double CpuClockSeconds(clockid_t id) {
    timespec t{};
    clock_gettime(id, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

inline double ThisThreadCpuSeconds() {
    return CpuClockSeconds(CLOCK_THREAD_CPUTIME_ID);
}

// Splits a byte stream into frames. Data frames are checked (sequence, first word, count against
// the length) from their fixed part alone; every other frame is decoded and kept for the caller.
class FrameWalker {
public:
    // False once the stream is out of step; error() says how.
    bool feed(const std::byte* p, std::size_t n) {
        while (n > 0 && error_.empty()) {
            std::size_t take = 0;
            switch (part_) {
            case Part::Header:
            case Part::DataHeader: {
                const std::size_t want =
                    part_ == Part::Header ? wire::kHeaderSize : wire::kDataHeaderSize;
                take = std::min(n, want - have_);
                std::memcpy(fixed_.data() + have_, p, take);
                have_ += take;
                if (have_ == want) {
                    have_ = 0;
                    part_ == Part::Header ? on_header() : on_data_header();
                }
                break;
            }
            case Part::Pairs:
                take = std::min(n, left_);
                left_ -= take;
                pair_bytes_ += take;
                if (left_ == 0) {
                    part_ = Part::Header;
                }
                break;
            case Part::Payload:
                take = std::min(n, left_);
                payload_.insert(payload_.end(), p, p + take);
                left_ -= take;
                if (left_ == 0) {
                    on_payload();
                }
                break;
            }
            p += take;
            n -= take;
        }
        return error_.empty();
    }

    // Data words whose pairs have arrived whole.
    std::uint64_t words() const { return pair_bytes_ / wire::kDataWordSize; }
    std::uint64_t overflows() const { return overflows_; }
    const std::string& error() const { return error_; }
    // Frames other than Data and Overflow, oldest first.
    std::deque<wire::Message> replies;

private:
    enum class Part { Header, DataHeader, Pairs, Payload };

    static std::uint64_t le(const std::byte* p, int bytes) {
        std::uint64_t v = 0;
        for (int i = bytes - 1; i >= 0; --i) {
            v = (v << 8) | std::to_integer<std::uint64_t>(p[i]);
        }
        return v;
    }

    void on_header() {
        auto h = wire::decode_header({fixed_.data(), wire::kHeaderSize});
        if (!wire::ok(h)) {
            error_ = std::string("bad frame header: ") +
                     wire::error_name(std::get<wire::DecodeError>(h));
            return;
        }
        header_ = std::get<wire::FrameHeader>(h);
        if (header_.type == static_cast<std::uint16_t>(wire::MessageType::Data)) {
            if (header_.payload_size < wire::kDataHeaderSize) {
                error_ = "Data frame shorter than its fixed part";
            }
            part_ = Part::DataHeader;
            return;
        }
        payload_.clear();
        left_ = header_.payload_size;
        part_ = Part::Payload;
        if (left_ == 0) {
            on_payload();
        }
    }

    void on_data_header() {
        const auto sequence = static_cast<std::uint32_t>(le(fixed_.data(), 4));
        const std::uint64_t first = le(fixed_.data() + 4, 8);
        const auto count = static_cast<std::uint32_t>(le(fixed_.data() + 12, 4));
        if (std::size_t{count} * wire::kDataWordSize + wire::kDataHeaderSize !=
            header_.payload_size) {
            error_ = "Data frame count does not match its length";
            return;
        }
        if (sequence != next_sequence_ || first != next_word_) {
            error_ = "Data frame out of sequence";
            return;
        }
        ++next_sequence_;
        next_word_ += count;
        left_ = std::size_t{count} * wire::kDataWordSize;
        part_ = left_ > 0 ? Part::Pairs : Part::Header;
    }

    void on_payload() {
        part_ = Part::Header;
        auto m = wire::decode_payload(header_, payload_);
        if (!wire::ok(m)) {
            error_ = "undecodable reply";
            return;
        }
        auto& message = std::get<wire::Message>(m);
        if (std::holds_alternative<wire::Overflow>(message)) {
            ++overflows_;
        } else {
            replies.push_back(std::move(message));
        }
    }

    Part part_ = Part::Header;
    std::array<std::byte, wire::kHeaderSize + wire::kDataHeaderSize> fixed_{};
    std::size_t have_ = 0;
    wire::FrameHeader header_;
    std::size_t left_ = 0;
    std::vector<std::byte> payload_;
    std::uint32_t next_sequence_ = 0;
    std::uint64_t next_word_ = 0;
    std::uint64_t pair_bytes_ = 0;
    std::uint64_t overflows_ = 0;
    std::string error_;
};

// One recv from `fd` into `buffer`, fed to `walker`: the bytes read, 0 at the end of the
// stream, -1 when a non-blocking socket has nothing yet. Throws when the stream breaks.
inline long ReadInto(int fd, FrameWalker& walker, std::vector<std::byte>& buffer) {
    const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            return -1;
        }
        throw std::runtime_error("receive failed");
    }
    if (!walker.feed(buffer.data(), static_cast<std::size_t>(n))) {
        throw std::runtime_error("stream broken: " + walker.error());
    }
    return static_cast<long>(n);
}

// One LTR11 connection to an emulator on 127.0.0.1, opened, configured and started with blocking
// requests; once started the caller reads the socket itself and feeds `walker`.
class ModuleStream {
public:
    ModuleStream(std::uint16_t port, const std::string& serial, std::uint16_t slot,
                 const std::vector<std::uint8_t>& channels, std::int32_t prescaler,
                 std::int32_t divider) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
            close();
            throw std::runtime_error("cannot connect to the emulator");
        }
        const int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (request<wire::HelloReply>(wire::Hello{}).status != LTR_OK) {
            throw std::runtime_error("hello refused");
        }
        wire::Serial s{};
        std::copy(serial.begin(), serial.end(), s.begin());
        if (request<wire::ModuleOpened>(wire::OpenModule{wire::ModuleKind::Ltr11, s, slot})
                .status != LTR_OK) {
            throw std::runtime_error("open of " + serial + " slot " + std::to_string(slot) +
                                     " refused");
        }
        wire::SetAdc adc;
        adc.channel_count = static_cast<std::int32_t>(channels.size());
        std::copy(channels.begin(), channels.end(), adc.channel_table.begin());
        adc.prescaler = prescaler;
        adc.divider = divider;
        if (request<wire::AdcReply>(adc).status != LTR_OK) {
            throw std::runtime_error("configuration refused");
        }
    }
    // Starts the acquisition configured by the constructor.
    void start() {
        if (request<wire::StatusReply>(wire::StartAcquisition{}).status != LTR_OK) {
            throw std::runtime_error("start refused");
        }
        started_ = SteadyClock::now();
    }
    ModuleStream(const ModuleStream&) = delete;
    ModuleStream& operator=(const ModuleStream&) = delete;
    ~ModuleStream() { close(); }

    int fd() const { return fd_; }
    SteadyClock::time_point started() const { return started_; }
    FrameWalker walker;

    // One recv into `buffer`, fed to the walker: the bytes read, 0 at the end of the stream,
    // -1 when a non-blocking socket has nothing yet.
    long read_some(std::vector<std::byte>& buffer) { return ReadInto(fd_, walker, buffer); }

private:
    void close() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = -1;
    }

    template <typename Reply>
    Reply request(wire::Message m) {
        const auto bytes = wire::encode({++id_, std::move(m)});
        if (::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(bytes.size())) {
            throw std::runtime_error("request not sent");
        }
        std::vector<std::byte> buffer(4096);
        while (walker.replies.empty()) {
            if (read_some(buffer) == 0) {
                throw std::runtime_error("emulator closed the connection");
            }
        }
        wire::Message reply = std::move(walker.replies.front());
        walker.replies.pop_front();
        if (!std::holds_alternative<Reply>(reply)) {
            throw std::runtime_error("unexpected reply");
        }
        return std::get<Reply>(reply);
    }

    int fd_ = -1;
    std::uint32_t id_ = 0;
    SteadyClock::time_point started_;
};

} // namespace bench
