// The server side of a benchmark that plays an LTR11 module itself: it answers the client's
// opening requests and then sends whatever Data frames the benchmark makes.
#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

#include "wire/codec.h"

namespace bench {

inline void SendAll(int fd, const std::byte* p, std::size_t n) {
    while (n > 0) {
        const ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
        if (k <= 0) {
            throw std::runtime_error("send failed");
        }
        p += k;
        n -= static_cast<std::size_t>(k);
    }
}

inline void SendAll(int fd, const std::vector<std::byte>& bytes) {
    SendAll(fd, bytes.data(), bytes.size());
}

// Answers Hello, OpenModule, SetAdc (with `channel_rate_khz`) and Start, in that order.
inline void AnswerOpening(int fd, double channel_rate_khz) {
    wire::FrameAssembler a;
    int answered = 0;
    std::byte buf[4096];
    while (answered < 4) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            throw std::runtime_error("client left during the handshake");
        }
        a.feed({buf, static_cast<std::size_t>(n)});
        for (;;) {
            auto next = a.next();
            auto* f = std::get_if<std::optional<wire::FrameAssembler::Frame>>(&next);
            if (f == nullptr || !f->has_value()) {
                break;
            }
            const std::uint32_t id = (*f)->header.request_id;
            switch (answered++) {
            case 0:
                SendAll(fd, wire::encode({id, wire::HelloReply{}}));
                break;
            case 1:
                SendAll(fd, wire::encode({id, wire::ModuleOpened{}}));
                break;
            case 2:
                SendAll(fd, wire::encode({id, wire::AdcReply{0, channel_rate_khz}}));
                break;
            default:
                SendAll(fd, wire::encode({id, wire::StatusReply{0}}));
                break;
            }
        }
    }
}

} // namespace bench
