// A TCP forwarder on a free loopback port in front of a server, for tests of what a client does
// when the path to its server stops carrying bytes: Freeze() keeps every connection open but
// forwards nothing more in either direction, as a stuck switch or a hung host does.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class FreezingProxy {
public:
    // `upstream` as "127.0.0.1:PORT".
    explicit FreezingProxy(const std::string& upstream) {
        const auto colon = upstream.rfind(':');
        upstream_port_ = static_cast<std::uint16_t>(std::stoi(upstream.substr(colon + 1)));
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 ||
            ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("proxy: cannot listen");
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Loop(); });
    }
    ~FreezingProxy() {
        stop_.store(true);
        thread_.join();
        for (const Pair& p : pairs_) {
            ::close(p.client);
            ::close(p.server);
        }
        ::close(listener_);
    }
    FreezingProxy(const FreezingProxy&) = delete;
    FreezingProxy& operator=(const FreezingProxy&) = delete;

    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
    void Freeze() { frozen_.store(true); }

private:
    struct Pair {
        int client = -1;
        int server = -1;
    };

    void Accept() {
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) {
            return;
        }
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(upstream_port_);
        if (server < 0 ||
            ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(client);
            if (server >= 0) {
                ::close(server);
            }
            return;
        }
        pairs_.push_back({client, server});
    }

    // One read, forwarded whole; false when either side is gone.
    static bool Forward(int from, int to) {
        char buffer[65536];
        const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
        if (n <= 0) {
            return false;
        }
        for (ssize_t sent = 0; sent < n;) {
            const ssize_t m =
                ::send(to, buffer + sent, static_cast<std::size_t>(n - sent), MSG_NOSIGNAL);
            if (m <= 0) {
                return false;
            }
            sent += m;
        }
        return true;
    }

    void Loop() {
        while (!stop_.load()) {
            if (frozen_.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            std::vector<pollfd> fds{{listener_, POLLIN, 0}};
            for (const Pair& p : pairs_) {
                fds.push_back({p.client, POLLIN, 0});
                fds.push_back({p.server, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), 20) <= 0) {
                continue;
            }
            std::vector<Pair> open;
            for (std::size_t i = 0; i < pairs_.size(); ++i) {
                const Pair& p = pairs_[i];
                bool alive = true;
                if (fds[1 + 2 * i].revents != 0) {
                    alive = Forward(p.client, p.server);
                }
                if (alive && fds[2 + 2 * i].revents != 0) {
                    alive = Forward(p.server, p.client);
                }
                if (alive) {
                    open.push_back(p);
                } else {
                    ::close(p.client);
                    ::close(p.server);
                }
            }
            pairs_ = std::move(open);
            if (fds[0].revents != 0) {
                Accept();
            }
        }
    }

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::uint16_t upstream_port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> frozen_{false};
    std::vector<Pair> pairs_; // the loop's thread only, until it has ended
    std::thread thread_;
};

} // namespace testsupport
