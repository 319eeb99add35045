#include "server/control.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "ltrapidefine.h"
#include "server/control_line.h"
#include "server/core.h"
#include "server/session.h"

namespace crateemu {
namespace {

// Replies waiting for a control client that does not read them.
constexpr std::size_t kMaxPendingReplies = 256 * 1024;
constexpr std::size_t kReadAgainBelow = 16 * 1024;
// A connection told why it is closed gets this long to take that line.
constexpr std::chrono::seconds kLastLineGrace{2};

std::string number_text(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

std::string seconds_text(double v) {
    char text[48];
    std::snprintf(text, sizeof text, "%.3f", v);
    return text;
}

class Command {
public:
    Command(Core& core, const ControlCommand& c) : core_(core), c_(c) {}

    std::string run() {
        switch (c_.verb) {
        case ControlVerb::Status:
            return status();
        case ControlVerb::Help:
            return std::string("ok ") + kControlCommands;
        case ControlVerb::DropPulses:
            return drop_pulses();
        case ControlVerb::SyncInput:
            return sync_input();
        case ControlVerb::Stall:
            return stall();
        case ControlVerb::Corrupt:
            return corrupt();
        case ControlVerb::DropConnections:
            return drop_connections();
        case ControlVerb::Refuse:
            return refuse();
        case ControlVerb::Restart:
            return "ok " + core_.restart();
        case ControlVerb::Clock:
            return module_clock();
        case ControlVerb::CrateClock:
            return crate_clock();
        case ControlVerb::LoseWords:
            return lose_words();
        }
        return control_error("unknown command");
    }

private:
    std::string status() const {
        std::size_t data = 0;
        for (const auto& s : core_.sessions) {
            data += s->is_data() ? 1 : 0;
        }
        return "ok crates=" + std::to_string(core_.crates.size()) +
               " clients=" + std::to_string(core_.sessions.size()) +
               " data=" + std::to_string(data) + " words=" + std::to_string(core_.words_sent) +
               " refusing=" + (core_.refusing ? "yes" : "no");
    }

    // The crate a command changes, or null with `why` saying why not: no such crate, or a value
    // of the command refused after it was read (late_error).
    CrateState* crate(std::string& why) const {
        CrateState* c = core_.find_crate(c_.target.crate);
        if (c == nullptr) {
            why = control_error("no crate " + c_.target.crate);
        } else if (!c_.late_error.empty()) {
            why = c_.late_error;
            return nullptr;
        }
        return c;
    }

    // Empty when the command names no target or one to act on, else the reply saying why not.
    std::string target_problem() const {
        if (c_.target.crate.empty()) {
            return {};
        }
        if (const std::string problem = core_.check_target(c_.target); !problem.empty()) {
            return control_error(problem);
        }
        return {};
    }

    std::string drop_pulses() {
        std::string why;
        CrateState* c = crate(why);
        if (c == nullptr) {
            return why;
        }
        if (!c->sync_input()) {
            return control_error(c->definition().serial +
                                 " has no sync input (sync-input gives it one)");
        }
        std::int64_t first = 0;
        std::int64_t last = 0;
        if (!c->withhold_pulses(core_.crate_now(*c), c_.pulses, first, last)) {
            return control_error(c->definition().serial + ": too many changes of the sync input");
        }
        const double at =
            static_cast<double>(c->pulse_rise(first)) / static_cast<double>(kTicksPerSecond);
        const std::string what = c->definition().serial + ": pulses " + std::to_string(first) +
                                 ".." + std::to_string(last) + " will not come (the first at " +
                                 seconds_text(at) + " s of crate time)";
        core_.log("fault: " + what);
        return "ok " + what;
    }

    std::string sync_input() {
        std::string why;
        CrateState* c = crate(why);
        if (c == nullptr) {
            return why;
        }
        SyncInput input = c->sync_input().value_or(SyncInput{});
        input.clock = changed(c->sync_clock().error(), c_.sync.clock);
        input.period_s = c_.sync.period_s.value_or(input.period_s);
        input.duty = c_.sync.duty.value_or(input.duty);
        input.jitter_s = c_.sync.jitter_s.value_or(input.jitter_s);
        input.drop_every = c_.sync.drop_every.value_or(input.drop_every);
        std::string key;
        if (const std::string problem = sync_input_problem(input, key); !problem.empty()) {
            static const std::vector<std::pair<std::string, std::string>> names = {
                {"period_s", "period"}, {"jitter_s", "jitter"}};
            for (const auto& [from, to] : names) {
                if (key == from) {
                    key = to;
                }
            }
            return control_error(key + " " + problem);
        }
        const std::int64_t now = core_.crate_now(*c);
        if (!c->change_sync_input(now, input)) {
            return control_error(c->definition().serial + ": too many changes of the sync input");
        }
        const std::string what =
            c->definition().serial + " sync input from " +
            seconds_text(static_cast<double>(now) / static_cast<double>(kTicksPerSecond)) +
            " s of crate time: period " + number_text(input.period_s) + " s, duty " +
            number_text(input.duty) + ", jitter " + number_text(input.jitter_s) +
            " s, drop_every " + std::to_string(input.drop_every) + ", clock " +
            clock_error_text(input.clock);
        core_.log("change: " + what);
        return "ok " + what;
    }

    // `now` with the keys given changed.
    static ClockError changed(ClockError now, const ClockChange& change) {
        if (change.ppm) {
            now.milli_ppm = to_milli_ppm(*change.ppm);
        }
        if (change.drift) {
            now.milli_ppm_per_hour = to_milli_ppm(*change.drift);
        }
        return now;
    }

    // The reply and log line of a clock set at `tick`, or the error when it could not be.
    std::string clock_set(bool done, const std::string& which, std::int64_t tick,
                          const ClockError& error) {
        if (!done) {
            return control_error(which + ": too many changes of the clock");
        }
        const std::string what = which + " clock from " +
                                 seconds_text(static_cast<double>(tick) / kTicksPerSecond) +
                                 " s of crate time: " + clock_error_text(error);
        core_.log("change: " + what);
        return "ok " + what;
    }

    std::string module_clock() {
        if (std::string why = target_problem(); !why.empty()) {
            return why;
        }
        if (!c_.late_error.empty()) {
            return c_.late_error;
        }
        CrateState* c = core_.find_crate(c_.target.crate);
        const ClockError error = changed(c->module_clock(c_.target.slot).error(), c_.clock);
        const std::int64_t now = core_.crate_now(*c);
        return clock_set(c->set_module_clock(now, c_.target.slot, error), target_text(c_.target),
                         now, error);
    }

    std::string crate_clock() {
        std::string why;
        CrateState* c = crate(why);
        if (c == nullptr) {
            return why;
        }
        const ClockError error = changed(c->crate_clock().error(), c_.clock);
        const std::int64_t now = core_.crate_now(*c);
        return clock_set(c->set_crate_clock(now, error), c->definition().serial + " crate", now,
                         error);
    }

    std::string lose_words() {
        if (std::string why = target_problem(); !why.empty()) {
            return why;
        }
        if (!c_.late_error.empty()) {
            return c_.late_error;
        }
        bool done = false;
        const std::string what = core_.lose_words(c_.target, c_.words, done);
        return done ? "ok " + what : control_error(what);
    }

    std::string stall() {
        if (std::string why = target_problem(); !why.empty()) {
            return why;
        }
        if (!c_.late_error.empty()) {
            return c_.late_error;
        }
        return "ok " + core_.stall_data(
                           std::chrono::milliseconds(std::llround(c_.seconds * 1000.0)), c_.target);
    }

    std::string corrupt() {
        if (std::string why = target_problem(); !why.empty()) {
            return why;
        }
        return "ok " + core_.corrupt_next_word(c_.target);
    }

    std::string drop_connections() {
        if (std::string why = target_problem(); !why.empty()) {
            return why;
        }
        return "ok " + core_.drop_data_connections(c_.target);
    }

    std::string refuse() {
        if (c_.seconds == 0.0) {
            return "ok " + core_.refuse_new_connections(false);
        }
        return "ok " + core_.refuse_new_connections(true, c_.seconds) + " for " +
               number_text(c_.seconds) + " s";
    }

    Core& core_;
    const ControlCommand& c_;
};

} // namespace

std::string run_control_command(Core& core, const std::string& line) {
    auto parsed = parse_control_line(line);
    if (const auto* reply = std::get_if<std::string>(&parsed)) {
        return *reply;
    }
    return Command(core, std::get<ControlCommand>(parsed)).run();
}

ControlSession::ControlSession(Core& core, asio::ip::tcp::socket socket,
                               std::unordered_set<std::shared_ptr<ControlSession>>& owners)
    : core_(core), socket_(std::move(socket)), owners_(owners), timer_(core.io),
      last_heard_(Clock::now()) {
    asio::error_code ec;
    const auto ep = socket_.remote_endpoint(ec);
    peer_ = ec ? std::string("unknown peer")
               : ep.address().to_string() + ":" + std::to_string(ep.port());
}

void ControlSession::start() {
    core_.log("control " + peer_ + ": connected");
    arm_idle_timer(last_heard_);
    read();
}

void ControlSession::arm_idle_timer(Clock::time_point from) {
    const auto limit = core_.options.control_idle_timeout;
    if (limit.count() <= 0) {
        return;
    }
    timer_.expires_at(from + limit);
    timer_.async_wait([self = shared_from_this()](const asio::error_code& ec) {
        if (ec || self->closed_ || self->closing_) {
            return;
        }
        // Lines heard since the timer was set move the limit on instead of re-arming the
        // timer for every line.
        if (Clock::now() < self->last_heard_ + self->core_.options.control_idle_timeout) {
            self->arm_idle_timer(self->last_heard_);
            return;
        }
        const std::string why =
            "idle for " +
            seconds_text(static_cast<double>(self->core_.options.control_idle_timeout.count()) /
                         1000.0) +
            " s";
        self->close_saying(control_error("closed: " + why), why);
    });
}

void ControlSession::close_saying(const std::string& line, const std::string& why) {
    if (closed_ || closing_) {
        return;
    }
    core_.log("control " + peer_ + ": closing (" + why + ")");
    closing_ = true;
    close_why_ = why;
    close_after_write_ = true;
    // A peer that takes nothing (its window full of replies it never read) cannot keep this
    // connection, and so one of the few control places, for itself.
    timer_.cancel();
    timer_.expires_after(kLastLineGrace);
    timer_.async_wait([self = shared_from_this()](const asio::error_code& ec) {
        if (!ec) {
            self->close(self->close_why_ + ", its last line not taken");
        }
    });
    reply(line);
}

void ControlSession::close(const std::string& why) {
    if (closed_) {
        return;
    }
    closed_ = true;
    const auto self = shared_from_this();
    asio::error_code ec;
    timer_.cancel();
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    socket_.close(ec);
    core_.log("control " + peer_ + ": closed (" + why + ")");
    owners_.erase(self);
}

void ControlSession::read() {
    socket_.async_read_some(asio::buffer(buffer_),
                            [self = shared_from_this()](const asio::error_code& ec, std::size_t n) {
                                self->on_read(ec, n);
                            });
}

void ControlSession::on_read(const asio::error_code& ec, std::size_t n) {
    if (closed_ || closing_) {
        return; // nothing more is heard from a connection being closed
    }
    if (ec == asio::error::eof && writing_) {
        // The peer has said all it will (nc at the end of its input): the replies still go out.
        close_after_write_ = true;
        return;
    }
    if (ec) {
        close(ec == asio::error::eof ? "peer closed" : "connection broke: " + ec.message());
        return;
    }
    last_heard_ = Clock::now();
    for (std::size_t i = 0; i < n && !closed_ && !closing_; ++i) {
        const char c = buffer_[i];
        if (c == '\n') {
            if (discarding_) {
                discarding_ = false;
            } else {
                if (!line_.empty() && line_.back() == '\r') {
                    line_.pop_back();
                }
                const std::string answer = run_control_command(core_, line_);
                std::string shown = line_;
                std::replace_if(
                    shown.begin(), shown.end(),
                    [](char ch) { return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F; },
                    '?');
                core_.log("control " + peer_ + ": " + shown + " -> " + answer);
                reply(answer);
            }
            line_.clear();
        } else if (!discarding_) {
            if (line_.size() >= kMaxControlLine) {
                discarding_ = true;
                line_.clear();
                const std::string answer =
                    control_error("line longer than " + std::to_string(kMaxControlLine) + " bytes");
                core_.log("control " + peer_ + ": " + answer);
                reply(answer);
            } else {
                line_ += c;
            }
        }
    }
    if (closed_ || closing_) {
        return;
    }
    // A client that sends faster than it reads the replies waits for them: no more is read
    // until the replies have gone out.
    if (out_bytes_ < kReadAgainBelow) {
        read();
    } else {
        paused_ = true;
    }
}

void ControlSession::reply(const std::string& line) {
    if (closed_) {
        return;
    }
    if (out_bytes_ + line.size() + 1 > kMaxPendingReplies) {
        close("does not read its replies");
        return;
    }
    out_bytes_ += line.size() + 1;
    out_.push_back(line + "\n");
    if (!writing_) {
        write_next();
    }
}

void ControlSession::write_next() {
    if (out_.empty()) {
        writing_ = false;
        if (close_after_write_) {
            close(closing_ ? close_why_ : "peer closed");
        }
        return;
    }
    writing_ = true;
    asio::async_write(socket_, asio::buffer(out_.front()),
                      [self = shared_from_this()](const asio::error_code& ec, std::size_t) {
                          if (self->closed_) {
                              return;
                          }
                          if (ec) {
                              self->close("write failed: " + ec.message());
                              return;
                          }
                          self->out_bytes_ -= self->out_.front().size();
                          self->out_.pop_front();
                          self->write_next();
                          if (self->paused_ && !self->closed_ && !self->close_after_write_ &&
                              self->out_bytes_ < kReadAgainBelow) {
                              self->paused_ = false;
                              self->read();
                          }
                      });
}

} // namespace crateemu
