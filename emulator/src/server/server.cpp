/*
 * Runs the emulator's listening side: one acceptor for data connections, an optional one for
 * control, and a timer for each scenario event, all on a single io thread. start() binds on the
 * caller's thread, so that errors reach the caller, and launches the thread last. From then on the
 * sessions and faults belong to that thread, and the public fault calls are posted to it and
 * waited for. stop() closes everything there before it ends the loop and joins. Accepts form
 * chains: each handler asks for the next one, at once or after a short delay when an accept
 * failed.
 */
#include "crateemu/server.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <future>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_set>

#include "server/control.h"
#include "server/core.h"
#include "server/session.h"

namespace crateemu {

namespace {

// Out of descriptors, an accept fails again at every retry: the log says so once per 10 s, with
// how many failed since it last said it, instead of a line per retry.
class DescriptorShortage {
public:
    explicit DescriptorShortage(const char* what) : what_(what) {}

    // Covers both limits, the one of the process and the one of the whole system.
    static bool is(const asio::error_code& ec) {
        return ec == asio::error::no_descriptors || ec == std::errc::too_many_files_open_in_system;
    }
    // The first failure is logged at once with a count of 1. At one retry per 100 ms the next
    // line, 10 s later, stands for about 100 failures, and the count starts again from zero.
    void refused(const Core& core) {
        ++unsaid_;
        const auto now = std::chrono::steady_clock::now();
        if (said_at_ && now - *said_at_ < kEvery) {
            return;
        }
        core.log(std::string(what_) + ": out of descriptors, " + std::to_string(unsaid_) +
                 " refused in 10 s");
        said_at_ = now;
        unsaid_ = 0;
    }

private:
    static constexpr std::chrono::seconds kEvery{10};
    // Only the pointer is kept, so the text must outlive this object; the string literals given
    // below do.
    const char* what_;
    std::optional<std::chrono::steady_clock::time_point> said_at_;
    std::size_t unsaid_ = 0;
};

} // namespace

class Server::Impl {
public:
    // The events are copied before the scenario is moved into core_. That order comes from events_
    // being declared before core_, not from the order written here.
    Impl(Scenario scenario, ServerOptions options)
        : events_(scenario.events), core_(std::move(scenario), std::move(options)),
          acceptor_(core_.io), accept_retry_(core_.io), control_acceptor_(core_.io),
          control_accept_retry_(core_.io) {}

    // The thread must be joined before thread_ is destroyed, as destroying a joinable std::thread
    // ends the program.
    ~Impl() { stop(); }

    // Works once: started_ stays set after stop(), so a later call does nothing. After a failed
    // bind it is still false and start() can be tried again.
    void start() {
        if (started_) {
            return;
        }
        port_ = bind(acceptor_, core_.options.host, core_.options.port, host_, "");
        if (core_.options.control) {
            try {
                control_port_ = bind(control_acceptor_, core_.options.control_host,
                                     core_.options.control_port, control_host_, "for control ");
            } catch (...) {
                // Gives the data port back, so a failed start leaves nothing listening.
                asio::error_code ignored;
                acceptor_.close(ignored);
                throw;
            }
        }
        // Must come before schedule_events(), which turns each event's time into a point counted
        // from this epoch.
        core_.clock.reset_epoch();
        schedule_events();
        accept();
        if (core_.options.control) {
            accept_control();
        }
        started_ = true;
        running_ = true;
        // Nothing has run on the io context until now, so the setup above needed no posting. The
        // accept already pending gives run() work, without which it would return at once.
        thread_ = std::thread([this] { core_.io.run(); });
    }

    // Must not be called on the server thread: it waits for a handler that only that thread can
    // run. The exchange lets a single caller through; another one returns at once, without waiting
    // for the first to finish.
    void stop() {
        if (!running_.exchange(false)) {
            return;
        }
        std::promise<void> done;
        // Sockets, timers and sessions are used on the server thread only, so they are closed
        // there. Capturing done by reference is sound because this function waits until it has
        // been set.
        asio::post(core_.io, [this, &done] {
            asio::error_code ec;
            acceptor_.close(ec);
            control_acceptor_.close(ec);
            accept_retry_.cancel();
            control_accept_retry_.cancel();
            core_.refusal_end.cancel();
            // A copy, so that a control session leaving controls_ while it closes cannot upset the
            // loop.
            const std::vector<std::shared_ptr<ControlSession>> controls(controls_.begin(),
                                                                        controls_.end());
            for (const auto& c : controls) {
                c->close("server stopping");
            }
            for (auto& t : event_timers_) {
                t->cancel();
            }
            core_.drop_all_connections("server stopping");
            core_.pacer.stop();
            done.set_value();
        });
        done.get_future().wait();
        // Lets run() return even if handlers are still outstanding; without that, join() could
        // wait for them.
        core_.io.stop();
        thread_.join();
    }

    // Runs f on the server thread and waits for it; directly when nothing runs there.
    template <typename F>
    void run(F&& f) {
        // On the server thread itself f has to run directly, as posting it and then waiting would
        // block the very thread that should run it.
        if (!running_ || core_.io.get_executor().running_in_this_thread()) {
            f();
            return;
        }
        std::promise<void> done;
        // Everything is captured by reference, which holds because the caller stays here until f
        // has finished.
        asio::post(core_.io, [&] {
            f();
            done.set_value();
        });
        done.get_future().wait();
    }

    Core& core() { return core_; }
    std::uint16_t port() const { return port_; }
    const std::string& host() const { return host_; }
    std::uint16_t control_port() const { return control_port_; }
    const std::string& control_host() const { return control_host_; }

private:
    // Binds and listens; the port bound. Throws std::runtime_error saying why not.
    static std::uint16_t bind(asio::ip::tcp::acceptor& acceptor, const std::string& host,
                              std::uint16_t port, std::string& bound_host, const char* what) {
        // The caller's text brings its own trailing space: "for control " gives "cannot listen for
        // control on ", an empty one "cannot listen on ".
        const std::string prefix = std::string("cannot listen ") + what + "on ";
        asio::error_code ec;
        // make_address() parses numeric addresses and resolves no names, so localhost is
        // translated by hand; any other host name is an error.
        auto address =
            asio::ip::make_address(host == "localhost" ? std::string("127.0.0.1") : host, ec);
        if (ec) {
            throw std::runtime_error(prefix + host + ": " + ec.message());
        }
        const asio::ip::tcp::endpoint endpoint(address, port);
        const std::string where = host + ":" + std::to_string(port);
        acceptor.open(endpoint.protocol(), ec);
        if (!ec) {
            // Lets a server bind its port again while connections of the previous run still linger
            // in the TCP stack. The bind() below overwrites ec, so its result alone decides.
            acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
            acceptor.bind(endpoint, ec);
        }
        if (!ec) {
            acceptor.listen(asio::socket_base::max_listen_connections, ec);
        }
        if (ec) {
            asio::error_code ignored;
            acceptor.close(ignored);
            throw std::runtime_error(prefix + where + ": " + ec.message());
        }
        bound_host = address.to_string();
        // Read back from the socket, because a requested port of 0 lets the system choose one.
        return acceptor.local_endpoint().port();
    }

    // Keeps one accept outstanding. Each path through the handler asks for the next, directly or
    // through retry_later(), except when the acceptor was closed, which ends the chain.
    void accept() {
        acceptor_.async_accept([this](const asio::error_code& ec, asio::ip::tcp::socket socket) {
            if (ec) {
                if (ec != asio::error::operation_aborted && acceptor_.is_open()) {
                    // Out of descriptors, say: retry a little later instead of spinning.
                    if (DescriptorShortage::is(ec)) {
                        data_shortage_.refused(core_);
                    } else {
                        core_.log(std::string("accept failed: ") + ec.message());
                    }
                    retry_later(accept_retry_, acceptor_, [this] { accept(); });
                }
                return;
            }
            // Only full sessions count here, not those in turned_away: with max_connections at 4
            // and four sessions open, the fifth connection is turned away.
            if (core_.sessions.size() >= core_.options.max_connections) {
                turn_away(std::move(socket));
                accept();
                return;
            }
            auto session = std::make_shared<Session>(core_, std::move(socket));
            // The set's reference keeps the session alive. The peak raised on the next line is
            // what session_gone() later compares with to decide on a trim.
            core_.sessions.insert(session);
            core_.sessions_peak = std::max(core_.sessions_peak, core_.sessions.size());
            session->start();
            accept();
        });
    }

    // A connection the server has no room for is told so in its HelloReply; while a few such
    // are waiting for their Hello, further ones are closed at once, as a server out of room
    // cannot hold sockets for everyone who knocks.
    void turn_away(asio::ip::tcp::socket socket) {
        if (core_.turned_away.size() < kMaxTurnedAway) {
            // It is kept in turned_away so that drop_all_connections() reaches it as well, while
            // it takes no place among the real sessions.
            auto session = std::make_shared<Session>(core_, std::move(socket), true);
            core_.turned_away.insert(session);
            session->start();
            return;
        }
        asio::error_code e;
        // The peer may have gone already, in which case asking for its endpoint fails; the error
        // code form avoids an exception in the handler.
        const auto ep = socket.remote_endpoint(e);
        core_.log((e ? std::string("unknown peer")
                     : ep.address().to_string() + ":" + std::to_string(ep.port())) +
                  ": refused: " + std::to_string(core_.options.max_connections) +
                  " connections open already (closed unanswered, " +
                  std::to_string(kMaxTurnedAway) + " others are being told)");
        socket.close(e);
    }

    // Timer and acceptor are held by reference and so must outlive the wait, as the members passed
    // here do. The callback checks is_open() again because stop() may have closed the acceptor
    // during the delay.
    template <typename F>
    static void retry_later(asio::steady_timer& timer, asio::ip::tcp::acceptor& acceptor, F again) {
        timer.expires_after(kAcceptRetry);
        timer.async_wait([&acceptor, again](const asio::error_code& e) {
            if (!e && acceptor.is_open()) {
                again();
            }
        });
    }

    void accept_control() {
        control_acceptor_.async_accept([this](const asio::error_code& ec,
                                              asio::ip::tcp::socket socket) {
            if (ec) {
                if (ec != asio::error::operation_aborted && control_acceptor_.is_open()) {
                    // As for data: a failed accept (out of descriptors) would fail again at
                    // once and spin the server thread, logging each time.
                    if (DescriptorShortage::is(ec)) {
                        control_shortage_.refused(core_);
                    } else {
                        core_.log(std::string("control accept failed: ") + ec.message());
                    }
                    retry_later(control_accept_retry_, control_acceptor_,
                                [this] { accept_control(); });
                }
                return;
            }
            // Done before the new session is inserted, so the newcomer can never be the one picked
            // to go.
            make_room_for_control();
            auto control = std::make_shared<ControlSession>(core_, std::move(socket), controls_);
            controls_.insert(control);
            control->start();
            accept_control();
        });
    }

    // With every control place taken, the connection heard from longest ago goes: an operator
    // is never locked out by sessions forgotten in other terminals.
    void make_room_for_control() {
        std::shared_ptr<ControlSession> idlest;
        std::size_t open = 0;
        for (const auto& c : controls_) {
            // Sessions already on their way out hold no place, so controls_ may briefly contain
            // more than kMaxControlConnections entries.
            if (c->closing()) {
                continue;
            }
            ++open;
            if (!idlest || c->last_heard() < idlest->last_heard()) {
                idlest = c;
            }
        }
        // With 16 open, one is closed and the newcomer makes 16 again; with 15 there is room and
        // nobody goes.
        if (open < kMaxControlConnections || !idlest) {
            return;
        }
        const std::string why = std::to_string(kMaxControlConnections) +
                                " control connections open, this one idle longest";
        // idlest is a reference of its own, so the session lives through this call even if it
        // leaves controls_ meanwhile.
        idlest->close_saying("error: closed: " + why, why);
    }

    void schedule_events() {
        for (const Event& e : events_) {
            auto timer = std::make_unique<asio::steady_timer>(core_.io);
            timer->expires_at(core_.clock.when(e.at_s));
            // The event is captured by value, so the handler does not depend on events_. An event
            // whose time has already passed fires as soon as the loop runs.
            timer->async_wait([this, e](const asio::error_code& ec) {
                if (!ec) {
                    fire(e);
                }
            });
            // The timer has to be kept: destroying it would cancel the wait. stop() also goes
            // through this list to cancel what is left.
            event_timers_.push_back(std::move(timer));
        }
    }

    // Runs on the server thread, so it calls core_ directly. Refusals and restarts concern the
    // whole server and ignore the event's crate and slot.
    void fire(const Event& e) {
        const FaultTarget target{e.crate, e.slot};
        switch (e.action) {
        case EventAction::DropDataConnections:
            core_.drop_data_connections(target);
            break;
        case EventAction::RefuseNewConnections:
            // A duration of 0 arms no end timer, so the refusal lasts until it is lifted or the
            // server restarts.
            core_.refuse_new_connections(true, e.duration_s);
            break;
        case EventAction::StallData:
            // Rounded to the nearest millisecond: 1.25 s becomes 1250 ms, and anything under half
            // a millisecond becomes 0.
            core_.stall_data(std::chrono::milliseconds(std::llround(e.duration_s * 1000.0)),
                             target);
            break;
        case EventAction::CorruptOneWord:
            core_.corrupt_next_word(target);
            break;
        case EventAction::Restart:
            core_.restart();
            break;
        case EventAction::LoseWords: {
            // Nobody waits for the outcome of a scheduled event; lose_words() logs a failure
            // itself.
            bool done = false;
            core_.lose_words(target, e.words, done);
            break;
        }
        }
    }

    static constexpr std::size_t kMaxControlConnections = 16;
    static constexpr std::size_t kMaxTurnedAway = 16;
    static constexpr std::chrono::milliseconds kAcceptRetry{100};

    std::vector<Event> events_;
    // Declared ahead of the acceptors and timers, which are built on core_.io and must be
    // destroyed before it; members go in reverse order.
    Core core_;
    asio::ip::tcp::acceptor acceptor_;
    asio::steady_timer accept_retry_;
    std::vector<std::unique_ptr<asio::steady_timer>> event_timers_;
    asio::ip::tcp::acceptor control_acceptor_;
    asio::steady_timer control_accept_retry_;
    DescriptorShortage data_shortage_{"accept"};
    DescriptorShortage control_shortage_{"control accept"};
    std::unordered_set<std::shared_ptr<ControlSession>> controls_;
    std::thread thread_;
    // Atomic because run() and stop() may read it on any thread, unlike started_.
    std::atomic<bool> running_{false};
    bool started_ = false;
    std::uint16_t port_ = 0;
    std::string host_;
    std::uint16_t control_port_ = 0;
    std::string control_host_;
};

Server::Server(Scenario scenario, ServerOptions options)
    : impl_(std::make_unique<Impl>(std::move(scenario), std::move(options))) {}

// Defined here, where Impl is a complete type, as the unique_ptr needs for deleting it.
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
// Meaningful only after start(): until then the host is empty and the port 0.
std::string Server::address() const {
    return impl_->host() + ":" + std::to_string(impl_->port());
}

std::uint16_t Server::control_port() const {
    return impl_->control_port();
}
std::string Server::control_address() const {
    return impl_->control_host() + ":" + std::to_string(impl_->control_port());
}

void Server::drop_data_connections(const FaultTarget& target) {
    // Passing target by reference to another thread works because run() returns only after the
    // action is done; the calls below rely on the same.
    impl_->run([this, &target] { impl_->core().drop_data_connections(target); });
}

void Server::refuse_new_connections(bool refuse) {
    // No duration is given, so a refusal made here stays until it is lifted by another call or by
    // a restart.
    impl_->run([this, refuse] { impl_->core().refuse_new_connections(refuse); });
}

void Server::stall_data(std::chrono::milliseconds duration, const FaultTarget& target) {
    impl_->run([this, duration, &target] { impl_->core().stall_data(duration, target); });
}

void Server::corrupt_next_word(const FaultTarget& target) {
    impl_->run([this, &target] { impl_->core().corrupt_next_word(target); });
}

void Server::restart() {
    impl_->run([this] { impl_->core().restart(); });
}

bool Server::lose_words(const FaultTarget& target, std::uint64_t count) {
    bool done = false;
    // done is written on the server thread, and the wait inside run() makes that write visible
    // before it is read here.
    impl_->run([this, &target, count, &done] { impl_->core().lose_words(target, count, done); });
    return done;
}

std::int32_t Server::sync_type(const std::string& serial) const {
    for (const auto& c : impl_->core().crates) {
        if (c->definition().serial == serial) {
            return c->sync_type();
        }
    }
    // No crate has this serial.
    return -1;
}

} // namespace crateemu
