// A bare protocol client for the emulator's tests: one blocking asio socket, frames from the
// shared codec, a bounded wait on every read so a broken server fails a test instead of
// hanging it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <asio.hpp>

#include "ltrapidefine.h"
#include "socket_wait.h"
#include "wire/codec.h"

namespace emutest {

// The serial starts zeroed, so shorter text is padded with zeros. Text longer than the array is
// cut off, and text that fills it leaves no terminating zero.
inline wire::Serial serial(const std::string& text) {
    wire::Serial s{};
    for (std::size_t i = 0; i < text.size() && i < s.size(); ++i) {
        s[i] = text[i];
    }
    return s;
}

// Requests go out numbered and replies are read back strictly in order from one socket, so the
// caller must take every frame the server sends, data included, before it expects the next reply.
// Bytes of a partly received frame stay in the assembler between calls.
class RawClient {
public:
    // With `receive_buffer` > 0, the socket's receive buffer is that small and does not grow:
    // a client that does not read then holds back the server soon.
    explicit RawClient(std::uint16_t port, int receive_buffer = 0) : socket_(io_) {
        if (receive_buffer > 0) {
            // An option can only be set on an open socket, and the receive buffer has to be sized
            // before connecting to bear on the window TCP negotiates. Without a size, `connect`
            // opens the socket itself.
            socket_.open(asio::ip::tcp::v4());
            socket_.set_option(asio::socket_base::receive_buffer_size(receive_buffer));
        }
        socket_.connect({asio::ip::make_address("127.0.0.1"), port});
    }

    void send_bytes(const std::vector<std::byte>& bytes) {
        asio::write(socket_, asio::buffer(bytes));
    }
    std::uint32_t send(wire::Message m) {
        // Ids run from 1 upwards on each connection; the returned id is what `expect` compares
        // with the reply.
        const std::uint32_t id = ++last_id_;
        send_bytes(wire::encode(wire::Envelope{id, std::move(m)}));
        return id;
    }

    // The next frame, nothing when the server closed the connection (or after `timeout`).
    std::optional<wire::Envelope>
    next(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        // One deadline covers the whole frame, so a server that trickles bytes cannot extend the
        // wait with every read.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            // Frames already buffered come first: one read may bring several, and waiting on the
            // socket while a complete one is held could time out for nothing.
            auto f = assembler_.next();
            if (!wire::ok(f)) {
                throw std::runtime_error("client: server sent a broken stream");
            }
            if (const auto& frame = std::get<std::optional<wire::FrameAssembler::Frame>>(f)) {
                auto m = wire::decode_payload(frame->header, frame->payload);
                if (!wire::ok(m)) {
                    throw std::runtime_error("client: server sent an undecodable frame");
                }
                return wire::Envelope{frame->header.request_id,
                                      std::move(std::get<wire::Message>(m))};
            }
            // A timeout returns nothing but leaves `closed_` false, which is how
            // `closed_by_server` tells it from a closed connection.
            if (!wait_readable(deadline)) {
                return std::nullopt;
            }
            std::array<std::byte, 65536> buf;
            asio::error_code ec;
            const std::size_t n = socket_.read_some(asio::buffer(buf), ec);
            // Any read error counts as closed, whether an orderly end of stream or a reset.
            if (ec) {
                closed_ = true;
                return std::nullopt;
            }
            assembler_.feed(std::span<const std::byte>(buf.data(), n));
        }
    }

    template <typename T>
    T expect(std::uint32_t id) {
        // The frame taken here is used up even when it does not match. No reply, another id or
        // another type throws, which ends the calling test unless it catches the exception.
        auto e = next();
        if (!e) {
            throw std::runtime_error("client: no reply");
        }
        if (e->request_id != id || !std::holds_alternative<T>(e->message)) {
            throw std::runtime_error(std::string("client: unexpected ") +
                                     wire::type_name(wire::type_of(e->message)));
        }
        return std::get<T>(e->message);
    }
    // The reply has to be the very next frame. On a connection where an acquisition is already
    // sending data, a data frame arriving first makes this throw.
    template <typename Reply>
    Reply request(wire::Message m) {
        return expect<Reply>(send(std::move(m)));
    }

    std::int32_t hello() { return request<wire::HelloReply>(wire::Hello{}).status; }
    std::int32_t open_crate(const std::string& s) {
        return request<wire::StatusReply>(wire::OpenCrate{serial(s), 0}).status;
    }
    wire::ModuleOpened open_module(wire::ModuleKind kind, const std::string& s,
                                   std::uint16_t slot) {
        return request<wire::ModuleOpened>(wire::OpenModule{kind, serial(s), slot});
    }
    // Hello and an LTR11 open in one go; the open's status.
    std::int32_t connect_ltr11(const std::string& s, std::uint16_t slot) {
        // Any refusal of the Hello becomes this one code, so a test that cares about the Hello's
        // own status must call `hello` itself.
        if (hello() != LTR_OK) {
            return LTR_ERROR_CONNECT;
        }
        return open_module(wire::ModuleKind::Ltr11, s, slot).status;
    }

    // True when the server closed the connection within `timeout` (frames before are skipped).
    bool closed_by_server(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            // Only the time still left is passed on, so skipped frames do not lengthen the total
            // wait.
            if (!next(std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now()))) {
                return closed_;
            }
        }
        return false;
    }
    void close() {
        asio::error_code ec;
        socket_.close(ec);
    }

private:
    bool wait_readable(std::chrono::steady_clock::time_point deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The cast drops fractions, so less than a whole millisecond left already counts as
        // expired.
        if (left.count() <= 0) {
            return false;
        }
        return testsupport::SocketReadable(static_cast<std::intptr_t>(socket_.native_handle()),
                                           static_cast<int>(left.count()));
    }

    asio::io_context io_;
    asio::ip::tcp::socket socket_;
    wire::FrameAssembler assembler_;
    std::uint32_t last_id_ = 0;
    // Set by a failed read in `next` alone; closing the socket from this side does not set it.
    bool closed_ = false;
};

// SetAdc for `count` channels, inputs 0.. in range 0, ground referenced.
inline wire::SetAdc adc(std::int32_t prescaler, std::int32_t divider, std::int32_t count = 1) {
    wire::SetAdc a;
    a.channel_count = count;
    a.prescaler = prescaler;
    a.divider = divider;
    for (std::int32_t i = 0; i < count; ++i) {
        // Channel 3 gets 0x23. An index up to 31 fits in the bits below 0x20, and `count` must not
        // exceed the size of the table.
        a.channel_table[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(0x20 | i);
    }
    return a;
}

// The words and marks of an acquisition, in order, checked frame by frame.
struct Collected {
    std::vector<std::uint32_t> words;
    std::vector<std::uint32_t> marks;
    // Also the sequence number that `collect` expects on the next frame.
    std::uint32_t frames = 0;
};

// `out` carries the position from call to call, so it must start empty with the acquisition and be
// passed on unchanged to continue it. Whole frames are appended, so it may end with more than
// `words` words. A failed ASSERT returns from this helper only; the calling test runs on unless it
// checks for the failure.
inline void collect(RawClient& c, std::size_t words, Collected& out) {
    while (out.words.size() < words) {
        auto e = c.next();
        ASSERT_TRUE(e.has_value()) << "connection ended after " << out.words.size() << " words";
        ASSERT_TRUE(std::holds_alternative<wire::Data>(e->message))
            << wire::type_name(wire::type_of(e->message));
        const auto& d = std::get<wire::Data>(e->message);
        ASSERT_EQ(d.sequence, out.frames);
        // The first word must equal the number collected so far: after frames of 100 and 50 words
        // the next must start at 150, so a gap or a repeat fails here.
        ASSERT_EQ(d.first_word, out.words.size());
        ASSERT_LE(d.words.size(), wire::kMaxDataWordsPerFrame);
        ++out.frames;
        out.words.insert(out.words.end(), d.words.begin(), d.words.end());
        out.marks.insert(out.marks.end(), d.marks.begin(), d.marks.end());
    }
}

// The change is made over a connection of its own that closes on return, so it does not disturb
// the caller's clients. As in `collect`, a failed ASSERT ends only this function.
inline void set_sync_type(std::uint16_t port, const std::string& crate, std::int32_t type) {
    RawClient sync(port);
    ASSERT_EQ(sync.hello(), LTR_OK);
    ASSERT_EQ(sync.open_module(wire::ModuleKind::Ltr021, crate, 0).status, LTR_OK);
    ASSERT_EQ(sync.request<wire::StatusReply>(wire::SetSyncType{type}).status, LTR_OK);
}

} // namespace emutest
