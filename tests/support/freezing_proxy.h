// A TCP forwarder on a free loopback port in front of a server, for tests of what a client does
// when the path to its server stops carrying bytes: Freeze() keeps every connection open but
// forwards nothing more in either direction, as a stuck switch or a hung host does.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <asio.hpp>

namespace testsupport {

class FreezingProxy {
public:
    // `upstream` as "127.0.0.1:PORT".
    explicit FreezingProxy(const std::string& upstream) : acceptor_(io_) {
        const auto colon = upstream.rfind(':');
        if (colon == std::string::npos) {
            throw std::runtime_error("proxy: no port in " + upstream);
        }
        upstream_ = {asio::ip::make_address(upstream.substr(0, colon)),
                     static_cast<std::uint16_t>(std::stoi(upstream.substr(colon + 1)))};
        const asio::ip::tcp::endpoint loopback{asio::ip::address_v4::loopback(), 0};
        acceptor_.open(loopback.protocol());
        acceptor_.bind(loopback);
        acceptor_.listen();
        port_ = acceptor_.local_endpoint().port();
        Accept();
        thread_ = std::thread([this] { io_.run(); });
    }
    ~FreezingProxy() {
        // The connections go with the handlers that hold them.
        io_.stop();
        thread_.join();
    }
    FreezingProxy(const FreezingProxy&) = delete;
    FreezingProxy& operator=(const FreezingProxy&) = delete;

    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
    void Freeze() { frozen_.store(true); }

private:
    // A client's connection and the one made for it to the server; each direction's handlers
    // hold it, so it closes when neither forwards any more.
    struct Pair {
        explicit Pair(asio::io_context& io) : client(io), server(io) {}
        asio::ip::tcp::socket client;
        asio::ip::tcp::socket server;
    };

    void Accept() {
        auto pair = std::make_shared<Pair>(io_);
        acceptor_.async_accept(pair->client, [this, pair](const asio::error_code& ec) {
            if (ec || frozen_.load()) {
                return; // a frozen path takes no new connections either
            }
            pair->server.async_connect(upstream_, [this, pair](const asio::error_code& failed) {
                if (failed) {
                    return; // the client sees its connection closed
                }
                Forward(pair, true);
                Forward(pair, false);
            });
            Accept();
        });
    }

    // One direction: a read, written whole, then the next. What arrives once frozen is held,
    // and the connections stay open while the other direction's read waits.
    void Forward(const std::shared_ptr<Pair>& pair, bool up) {
        auto buffer = std::make_shared<std::array<char, 65536>>();
        asio::ip::tcp::socket& from = up ? pair->client : pair->server;
        from.async_read_some(asio::buffer(*buffer), [this, pair, up, buffer](
                                                        const asio::error_code& ec, std::size_t n) {
            if (frozen_.load()) {
                // Not even a close passes a frozen path.
                held_.push_back(pair);
                return;
            }
            if (ec) {
                Close(*pair);
                return;
            }
            asio::ip::tcp::socket& to = up ? pair->server : pair->client;
            asio::async_write(
                to, asio::buffer(buffer->data(), n),
                [this, pair, up, buffer](const asio::error_code& failed, std::size_t) {
                    if (failed) {
                        Close(*pair);
                        return;
                    }
                    Forward(pair, up);
                });
        });
    }

    static void Close(Pair& pair) {
        asio::error_code ignored;
        pair.client.close(ignored);
        pair.server.close(ignored);
    }

    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    asio::ip::tcp::endpoint upstream_;
    std::uint16_t port_ = 0;
    std::atomic<bool> frozen_{false};
    // Connections whose direction stopped at the freeze, kept open to the end (the loop's
    // thread only).
    std::vector<std::shared_ptr<Pair>> held_;
    std::thread thread_;
};

} // namespace testsupport
