/*
 * Turns lines of text from a TCP client into calls on Core and queues a line of reply. on_read
 * cuts the incoming bytes into lines and hands each to run_control_command, which splits it into
 * words and lets a Command check and run them. The answer goes through reply into a queue that
 * write_next sends one entry at a time. The handlers of reads and writes hold a shared_ptr to the
 * session, so it outlives its pending operations. Reading pauses while too many reply bytes are
 * queued, and the write handler takes it up again.
 */
#include "control.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "core.h"
#include "ltrapidefine.h"
#include "session.h"

namespace crateemu {
namespace {

// Counts the bytes before the line feed, a trailing carriage return included: a line of 1024 bytes
// is carried out, the 1025th byte turns it into an error.
constexpr std::size_t kMaxLine = 1024;
// Replies waiting for a control client that does not read them.
constexpr std::size_t kMaxPendingReplies = 256 * 1024;
// Far below kMaxPendingReplies, so a client that is slow to read is normally paused long before
// its queue reaches the size that closes the session.
constexpr std::size_t kReadAgainBelow = 16 * 1024;
constexpr std::uint32_t kMaxPulsesWithheld = 1000000;
constexpr double kMaxStallSeconds = 3600.0;
constexpr double kMaxRefusalSeconds = 1.0e7;

constexpr const char* kCommands =
    "status help drop-pulses sync-input stall corrupt drop-connections refuse restart";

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

// A decimal number of seconds (or a fraction), nothing else: no hex, no inf or nan.
bool parse_decimal(const std::string& token, double lo, double hi, double& out) {
    // The character filter keeps out what strtod would otherwise take: leading blanks, hex digits
    // after 0x, "inf" and "nan".
    if (token.empty() || token.size() > 32 || !std::all_of(token.begin(), token.end(), [](char c) {
            return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' ||
                   c == '-';
        })) {
        return false;
    }
    char* end = nullptr;
    const double v = std::strtod(token.c_str(), &end);
    // The end check refuses tokens that are a number only at the start, such as "1e" or "1.2.3";
    // the finite check refuses "1e999", which overflows to infinity. `out` is written only on
    // success, so a caller's default survives a failure.
    if (end != token.c_str() + token.size() || !std::isfinite(v) || v < lo || v > hi) {
        return false;
    }
    out = v;
    return true;
}

// Whole decimal numbers within lo..hi, both ends included. from_chars skips no blanks and takes no
// sign here, so "+5", "-1" and " 5" fail, as does a number too big for 64 bits; `out` is then left
// as it was.
bool parse_count(const std::string& token, std::uint64_t lo, std::uint64_t hi, std::uint64_t& out) {
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), v);
    if (token.empty() || ec != std::errc{} || end != token.data() + token.size() || v < lo ||
        v > hi) {
        return false;
    }
    out = v;
    return true;
}

std::string error(const std::string& why) {
    return "error: " + why;
}

// One command line already split into words, w_[0] being the command's name. run() checks the
// number of words before it calls a handler, so the handlers index w_ without checking again. A
// handler validates its arguments before it touches the Core, and its answer is the complete
// reply.
class Command {
public:
    Command(Core& core, std::vector<std::string> words) : core_(core), w_(std::move(words)) {}

    std::string run() {
        const std::string& name = w_[0];
        if (name == "status") {
            return args(0, 0) ? status() : usage("status");
        }
        if (name == "help") {
            return args(0, 0) ? std::string("ok ") + kCommands : usage("help");
        }
        if (name == "drop-pulses") {
            return args(2, 2) ? drop_pulses() : usage("drop-pulses CRATE N");
        }
        if (name == "sync-input") {
            // Counted with the name: the crate and one to four KEY=VALUE words, at most one for
            // each known key.
            return w_.size() >= 3 && w_.size() <= 6
                       ? sync_input()
                       : usage("sync-input CRATE [period=S] [duty=D] [jitter=S] [drop_every=N]");
        }
        if (name == "stall") {
            return args(3, 3) ? stall() : usage("stall CRATE SLOT S");
        }
        if (name == "corrupt") {
            return args(2, 2) ? corrupt() : usage("corrupt CRATE SLOT");
        }
        if (name == "drop-connections") {
            return args(0, 2) ? drop_connections() : usage("drop-connections [CRATE [SLOT]]");
        }
        if (name == "refuse") {
            return args(1, 1) ? refuse() : usage("refuse S");
        }
        if (name == "restart") {
            return args(0, 0) ? "ok " + core_.restart() : usage("restart");
        }
        return error("unknown command " + name + " (help lists them)");
    }

private:
    // Bounds the number of arguments, the name not counted. There must be at least one word, or
    // size() - 1 would wrap around; run_control_command refuses an empty line for that reason.
    bool args(std::size_t lo, std::size_t hi) const {
        return w_.size() - 1 >= lo && w_.size() - 1 <= hi;
    }
    static std::string usage(const std::string& form) { return error("usage: " + form); }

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

    // The crate named by word i, or null with `why` saying so.
    CrateState* crate(std::size_t i, std::string& why) const {
        CrateState* c = core_.find_crate(w_[i]);
        if (c == nullptr) {
            why = error("no crate " + w_[i]);
        }
        return c;
    }

    // Crate and slot of words i and i + 1 (the slot optional when `slot_needed` is false).
    bool target(std::size_t i, bool slot_needed, FaultTarget& t, std::string& why) const {
        // No words for a target leave `t` as the caller made it and count as success; this is how
        // drop-connections without arguments gets through.
        if (w_.size() <= i) {
            return true;
        }
        t.crate = w_[i];
        if (w_.size() > i + 1) {
            std::uint64_t slot = 0;
            if (!parse_count(w_[i + 1], 1, kSlots, slot)) {
                why = error("slot must be 1..16, not " + w_[i + 1]);
                return false;
            }
            t.slot = static_cast<unsigned>(slot);
        } else if (slot_needed) {
            why = error("a slot is needed");
            return false;
        }
        // Asked last, when the crate and the slot, if given, are both in `t`, so that the Core
        // judges the whole target.
        if (const std::string problem = core_.check_target(t); !problem.empty()) {
            why = error(problem);
            return false;
        }
        return true;
    }

    std::string drop_pulses() {
        std::string why;
        CrateState* c = crate(1, why);
        if (c == nullptr) {
            return why;
        }
        std::uint64_t n = 0;
        if (!parse_count(w_[2], 1, kMaxPulsesWithheld, n)) {
            return error("N must be 1.." + std::to_string(kMaxPulsesWithheld));
        }
        if (!c->sync_input()) {
            return error(c->definition().serial + " has no sync input (sync-input gives it one)");
        }
        std::int64_t first = 0;
        std::int64_t last = 0;
        // `first` and `last` are filled in by the call and name the withheld pulses; the reply
        // gives the rise of the first in seconds of the crate's own time, not of the wall clock.
        if (!c->withhold_pulses(core_.crate_now(*c), static_cast<std::uint32_t>(n), first, last)) {
            return error(c->definition().serial + ": too many changes of the sync input");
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
        CrateState* c = crate(1, why);
        if (c == nullptr) {
            return why;
        }
        // A copy of the present settings, or the defaults when the crate has no sync input. Keys
        // that are not given keep their values, and an error at any later word leaves the crate
        // unchanged, because only change_sync_input below applies the copy.
        SyncInput input = c->sync_input().value_or(SyncInput{});
        std::vector<std::string> seen;
        for (std::size_t i = 2; i < w_.size(); ++i) {
            // Split at the first '=': "period=0.5" gives "period" and "0.5", while "period=" gives
            // an empty value, which the number parsers refuse.
            const auto eq = w_[i].find('=');
            if (eq == std::string::npos) {
                return error("expected KEY=VALUE, not " + w_[i]);
            }
            const std::string key = w_[i].substr(0, eq);
            const std::string value = w_[i].substr(eq + 1);
            if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
                return error(key + " given twice");
            }
            seen.push_back(key);
            std::uint64_t count = 0;
            if (key == "period") {
                if (!parse_decimal(value, 0.001, 3600.0, input.period_s)) {
                    return error("period must be 0.001..3600 seconds");
                }
            } else if (key == "duty") {
                // The bounds here include both ends, so exactly 0 or 1 goes on to
                // sync_input_problem, as does a drop_every of 1.
                if (!parse_decimal(value, 0.0, 1.0, input.duty)) {
                    return error("duty must lie strictly between 0 and 1");
                }
            } else if (key == "jitter") {
                if (!parse_decimal(value, 0.0, 3600.0, input.jitter_s)) {
                    return error("jitter must be 0 or more seconds");
                }
            } else if (key == "drop_every") {
                if (!parse_count(value, 0, 1000000, count)) {
                    return error("drop_every must be 0 (none dropped) or 2..1000000");
                }
                input.drop_every = static_cast<std::uint32_t>(count);
            } else {
                return error("unknown key " + key + " (period, duty, jitter, drop_every)");
            }
        }
        std::string key;
        // Checks the settings together, after all the words are read, since the ones taken over
        // from the crate count too. `key` comes back as the name of the field at fault.
        if (const std::string problem = sync_input_problem(input, key); !problem.empty()) {
            // The fields are called period_s and jitter_s, but the operator types period and
            // jitter; the error must name what was typed. Other names pass through unchanged.
            static const std::vector<std::pair<std::string, std::string>> names = {
                {"period_s", "period"}, {"jitter_s", "jitter"}};
            for (const auto& [from, to] : names) {
                if (key == from) {
                    key = to;
                }
            }
            return error(key + " " + problem);
        }
        const std::int64_t now = core_.crate_now(*c);
        if (!c->change_sync_input(now, input)) {
            return error(c->definition().serial + ": too many changes of the sync input");
        }
        const std::string what =
            c->definition().serial + " sync input from " +
            seconds_text(static_cast<double>(now) / static_cast<double>(kTicksPerSecond)) +
            " s of crate time: period " + number_text(input.period_s) + " s, duty " +
            number_text(input.duty) + ", jitter " + number_text(input.jitter_s) +
            " s, drop_every " + std::to_string(input.drop_every);
        core_.log("change: " + what);
        return "ok " + what;
    }

    std::string stall() {
        FaultTarget t;
        std::string why;
        if (!target(1, true, t, why)) {
            return why;
        }
        double seconds = 0.0;
        if (!parse_decimal(w_[3], 0.0, kMaxStallSeconds, seconds)) {
            return error("S must be 0..3600 seconds");
        }
        // Rounded to the nearest millisecond: 0.25 becomes 250 ms, and anything below half a
        // millisecond becomes 0 ms.
        return "ok " +
               core_.stall_data(std::chrono::milliseconds(std::llround(seconds * 1000.0)), t);
    }

    std::string corrupt() {
        FaultTarget t;
        std::string why;
        if (!target(1, true, t, why)) {
            return why;
        }
        return "ok " + core_.corrupt_next_word(t);
    }

    std::string drop_connections() {
        FaultTarget t;
        std::string why;
        if (!target(1, false, t, why)) {
            return why;
        }
        return "ok " + core_.drop_data_connections(t);
    }

    std::string refuse() {
        double seconds = 0.0;
        if (!parse_decimal(w_[1], 0.0, kMaxRefusalSeconds, seconds)) {
            return error("S must be 0..10000000 seconds (0 accepts again)");
        }
        // Exactly zero means accept again. Any positive time, however short, takes the timed path
        // below.
        if (seconds == 0.0) {
            return "ok " + core_.refuse_new_connections(false);
        }
        return "ok " + core_.refuse_new_connections(true, seconds) + " for " +
               number_text(seconds) + " s";
    }

    Core& core_;
    std::vector<std::string> w_;
};

} // namespace

std::string run_control_command(Core& core, const std::string& line) {
    // Runs before the line is split, because the words are repeated in replies and in the log. The
    // cast makes bytes from 0x80 up positive, so UTF-8 text is not mistaken for control
    // characters; a tab is let through as a separator.
    for (const char ch : line) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\t') || c == 0x7F) {
            return error("control characters in the line");
        }
    }
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;) {
        words.push_back(w);
    }
    if (words.empty()) {
        return error("empty line (help lists the commands)");
    }
    return Command(core, std::move(words)).run();
}

// Starts no I/O, because shared_from_this() works only once a shared_ptr owns the session; start()
// or refuse() does that afterwards. The error_code overload keeps a peer that has already gone
// from throwing here.
ControlSession::ControlSession(Core& core, asio::ip::tcp::socket socket,
                               std::unordered_set<std::shared_ptr<ControlSession>>& owners)
    : core_(core), socket_(std::move(socket)), owners_(owners) {
    asio::error_code ec;
    const auto ep = socket_.remote_endpoint(ec);
    peer_ = ec ? std::string("unknown peer")
               : ep.address().to_string() + ":" + std::to_string(ep.port());
}

void ControlSession::start() {
    core_.log("control " + peer_ + ": connected");
    read();
}

// Used instead of start(), so nothing is ever read from this client. Both flags must be set before
// reply(), since write_next looks at them as soon as the queue is empty.
void ControlSession::refuse(const std::string& line) {
    core_.log("control " + peer_ + ": refused (" + line + ")");
    close_after_write_ = true;
    refused_ = true;
    reply(line);
}

// May be called repeatedly; only the first call acts. Closing the socket makes pending operations
// finish with an error, and their handlers return at once because closed_ is set. `self` keeps the
// session alive while its entry leaves owners_, which may hold the last other reference.
void ControlSession::close(const std::string& why) {
    if (closed_) {
        return;
    }
    closed_ = true;
    const auto self = shared_from_this();
    asio::error_code ec;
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
    if (closed_) {
        return;
    }
    // write_next closes the session when the queue is empty. No new read is started, and a last
    // line without a line feed is not carried out.
    if (ec == asio::error::eof && writing_) {
        // The peer has said all it will (nc at the end of its input): the replies still go out.
        close_after_write_ = true;
        return;
    }
    if (ec) {
        close(ec == asio::error::eof ? "peer closed" : "connection broke: " + ec.message());
        return;
    }
    // A read can hold several lines or a piece of one; the unfinished piece waits in line_ for the
    // next read. closed_ is tested at each byte because reply() may close the session in the
    // middle of the buffer.
    for (std::size_t i = 0; i < n && !closed_; ++i) {
        const char c = buffer_[i];
        if (c == '\n') {
            // The end of an overlong line, whose error was already sent when the limit was passed.
            // A line of 3000 bytes thus gets one reply, and the next line is read normally.
            if (discarding_) {
                discarding_ = false;
            } else {
                if (!line_.empty() && line_.back() == '\r') {
                    line_.pop_back();
                }
                const std::string answer = run_control_command(core_, line_);
                std::string shown = line_;
                // The log gets '?' for control characters, so a refused line cannot break up the
                // log or send escape codes to a terminal.
                std::replace_if(
                    shown.begin(), shown.end(),
                    [](char ch) { return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F; },
                    '?');
                core_.log("control " + peer_ + ": " + shown + " -> " + answer);
                reply(answer);
            }
            line_.clear();
        } else if (!discarding_) {
            if (line_.size() >= kMaxLine) {
                discarding_ = true;
                line_.clear();
                const std::string answer =
                    error("line longer than " + std::to_string(kMaxLine) + " bytes");
                core_.log("control " + peer_ + ": " + answer);
                reply(answer);
            } else {
                line_ += c;
            }
        }
    }
    if (closed_) {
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

// Every reply passes here, so out_bytes_ stays equal to the bytes in out_, line ends included. The
// entry being sent counts until its write is finished.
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
    // With a write under way, its handler will reach the new entry; a second async_write on the
    // socket could mix the bytes of two replies.
    if (!writing_) {
        write_next();
    }
}

void ControlSession::write_next() {
    if (out_.empty()) {
        writing_ = false;
        if (close_after_write_) {
            close(refused_ ? "refused" : "peer closed");
        }
        return;
    }
    writing_ = true;
    // The buffer points into the front string, which therefore stays in the queue until the
    // handler removes it. Adding to the back of a deque does not move its elements, so reply() may
    // do so meanwhile.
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
                          // write_next may just have closed the session, hence the test of
                          // closed_. paused_ is cleared before read(), so later writes do not
                          // start a second read beside it.
                          if (self->paused_ && !self->closed_ && !self->close_after_write_ &&
                              self->out_bytes_ < kReadAgainBelow) {
                              self->paused_ = false;
                              self->read();
                          }
                      });
}

} // namespace crateemu
