/*
 * Runs the emulator's network side on one background thread that drives the io context in the
 * core. Starting binds the listening socket, arms a timer for each scenario event and queues the
 * first accept before that thread exists; from then on, sessions and events are handled on it. The
 * public fault controls, such as dropping connections or restarting, are handed over to that
 * thread and waited for, so they take the same core calls as the scripted events without running
 * beside them. Stopping closes the socket and cancels timers there, then ends the loop and joins.
 */
#include "crateemu/server.h"

#include <atomic>
#include <cmath>
#include <future>
#include <stdexcept>
#include <thread>

#include "core.h"
#include "session.h"

namespace crateemu {

class Server::Impl {
public:
    Impl(Scenario scenario, ServerOptions options)
        : events_(scenario.events), core_(std::move(scenario), std::move(options)),
          acceptor_(core_.io), accept_retry_(core_.io) {}

    ~Impl() { stop(); }

    // A failed start throws with the acceptor closed and started_ still false, so it can be tried
    // again. After a success started_ stays true, even past stop(), and further calls return at
    // once.
    void start() {
        if (started_) {
            return;
        }
        asio::error_code ec;
        // make_address parses numeric addresses only and resolves no names, hence the special case
        // for localhost.
        auto address = asio::ip::make_address(
            core_.options.host == "localhost" ? std::string("127.0.0.1") : core_.options.host, ec);
        if (ec) {
            throw std::runtime_error("cannot listen on " + core_.options.host + ": " +
                                     ec.message());
        }
        const asio::ip::tcp::endpoint endpoint(address, core_.options.port);
        const std::string where = core_.options.host + ":" + std::to_string(core_.options.port);
        acceptor_.open(endpoint.protocol(), ec);
        if (!ec) {
            acceptor_.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
            acceptor_.bind(endpoint, ec);
        }
        if (!ec) {
            acceptor_.listen(asio::socket_base::max_listen_connections, ec);
        }
        if (ec) {
            asio::error_code ignored;
            acceptor_.close(ignored);
            throw std::runtime_error("cannot listen on " + where + ": " + ec.message());
        }
        // Asked back from the socket because a configured port of 0 lets the system choose one;
        // port() then reports the real number.
        port_ = acceptor_.local_endpoint().port();
        host_ = address.to_string();
        // The event timers are computed from this clock, so the epoch is reset before they are
        // armed.
        core_.clock.reset_epoch();
        schedule_events();
        // io.run() returns as soon as nothing is pending, so the first accept has to be queued
        // before the thread starts.
        accept();
        started_ = true;
        running_ = true;
        thread_ = std::thread([this] { core_.io.run(); });
    }

    void stop() {
        // The exchange lets one caller through; later calls, the destructor's included, find false
        // and return.
        if (!running_.exchange(false)) {
            return;
        }
        // The acceptor and timers are used by handlers on the server thread, so they are shut down
        // there too. The wait keeps this local promise alive until the handler has used it, which
        // also means stop() must be called from a different thread.
        std::promise<void> done;
        asio::post(core_.io, [this, &done] {
            asio::error_code ec;
            acceptor_.close(ec);
            accept_retry_.cancel();
            for (auto& t : event_timers_) {
                t->cancel();
            }
            core_.drop_all_connections("server stopping");
            done.set_value();
        });
        done.get_future().wait();
        core_.io.stop();
        thread_.join();
    }

    // Runs f on the server thread and waits for it; directly when nothing runs there.
    template <typename F>
    void run(F&& f) {
        // Posting from the server thread and then waiting would block the very thread that has to
        // run the work, so f is called directly there.
        if (!running_ || core_.io.get_executor().running_in_this_thread()) {
            f();
            return;
        }
        std::promise<void> done;
        // Capturing f and done by reference is sound because this function does not return before
        // the handler has finished with them.
        asio::post(core_.io, [&] {
            f();
            done.set_value();
        });
        done.get_future().wait();
    }

    Core& core() { return core_; }
    std::uint16_t port() const { return port_; }
    const std::string& host() const { return host_; }

private:
    void accept() {
        acceptor_.async_accept([this](const asio::error_code& ec, asio::ip::tcp::socket socket) {
            if (ec) {
                // An aborted accept or a closed acceptor means stop() is under way, so the loop
                // ends here without a retry.
                if (ec != asio::error::operation_aborted && acceptor_.is_open()) {
                    // Out of descriptors, say: retry a little later instead of spinning.
                    core_.log(std::string("accept failed: ") + ec.message());
                    accept_retry_.expires_after(std::chrono::milliseconds(100));
                    accept_retry_.async_wait([this](const asio::error_code& e) {
                        if (!e && acceptor_.is_open()) {
                            accept();
                        }
                    });
                }
                return;
            }
            auto session = std::make_shared<Session>(core_, std::move(socket));
            core_.sessions.insert(session);
            session->start();
            // Each accept takes one connection, so the next is queued once this session is
            // running.
            accept();
        });
    }

    void schedule_events() {
        for (const Event& e : events_) {
            auto timer = std::make_unique<asio::steady_timer>(core_.io);
            timer->expires_at(core_.clock.when(e.at_s));
            timer->async_wait([this, e](const asio::error_code& ec) {
                if (!ec) {
                    fire(e);
                }
            });
            // Destroying a timer cancels its wait, so the vector keeps it alive past this loop;
            // stop() cancels through the same vector.
            event_timers_.push_back(std::move(timer));
        }
    }

    void fire(const Event& e) {
        switch (e.action) {
        case EventAction::DropDataConnections:
            core_.drop_data_connections();
            break;
        case EventAction::RefuseNewConnections:
            core_.refuse_new_connections(true);
            // With a duration of 0 no timer is set, and refusal lasts until something else lifts
            // it.
            if (e.duration_s > 0.0) {
                auto timer = std::make_unique<asio::steady_timer>(core_.io);
                timer->expires_after(std::chrono::duration_cast<std::chrono::nanoseconds>(
                    std::chrono::duration<double>(e.duration_s)));
                timer->async_wait([this](const asio::error_code& ec) {
                    if (!ec) {
                        core_.refuse_new_connections(false);
                    }
                });
                event_timers_.push_back(std::move(timer));
            }
            break;
        case EventAction::StallData:
            // Seconds become whole milliseconds, rounded to nearest: 0.25 gives 250.
            core_.stall_data(std::chrono::milliseconds(std::llround(e.duration_s * 1000.0)));
            break;
        case EventAction::CorruptOneWord:
            core_.corrupt_next_word();
            break;
        case EventAction::Restart:
            core_.restart();
            break;
        }
    }

    // Order matters here: members are initialised as declared, so events_ copies its list before
    // core_ takes the scenario by move. The acceptor and timers follow core_ because they are
    // built on its io context and must be destroyed before it.
    std::vector<Event> events_;
    Core core_;
    asio::ip::tcp::acceptor acceptor_;
    asio::steady_timer accept_retry_;
    std::vector<std::unique_ptr<asio::steady_timer>> event_timers_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    bool started_ = false;
    std::uint16_t port_ = 0;
    std::string host_;
};

Server::Server(Scenario scenario, ServerOptions options)
    : impl_(std::make_unique<Impl>(std::move(scenario), std::move(options))) {}

Server::~Server() = default;

void Server::start() {
    impl_->start();
}
void Server::stop() {
    impl_->stop();
}
std::uint16_t Server::port() const {
    return impl_->port();
}
std::string Server::address() const {
    return impl_->host() + ":" + std::to_string(impl_->port());
}

void Server::drop_data_connections() {
    impl_->run([this] { impl_->core().drop_data_connections(); });
}

void Server::refuse_new_connections(bool refuse) {
    impl_->run([this, refuse] { impl_->core().refuse_new_connections(refuse); });
}

void Server::stall_data(std::chrono::milliseconds duration) {
    impl_->run([this, duration] { impl_->core().stall_data(duration); });
}

void Server::corrupt_next_word() {
    impl_->run([this] { impl_->core().corrupt_next_word(); });
}

void Server::restart() {
    impl_->run([this] { impl_->core().restart(); });
}

// Returns the value of the first crate whose serial matches exactly, or -1 when none does.
std::int32_t Server::sync_type(const std::string& serial) const {
    for (const auto& c : impl_->core().crates) {
        if (c->definition().serial == serial) {
            return c->sync_type();
        }
    }
    return -1;
}

} // namespace crateemu
