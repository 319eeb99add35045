#include "server/control_line.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace crateemu {
namespace {

constexpr double kMaxPpm = static_cast<double>(kMaxClockMilliPpm / kMilliPpmPerPpm);
constexpr double kMaxDrift = static_cast<double>(kMaxDriftMilliPpmPerHour / kMilliPpmPerPpm);

// A decimal number of seconds (or a fraction), nothing else: no hex, no inf or nan.
bool parse_decimal(const std::string& token, double lo, double hi, double& out) {
    if (token.empty() || token.size() > 32 || !std::all_of(token.begin(), token.end(), [](char c) {
            return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' ||
                   c == '-';
        })) {
        return false;
    }
    char* end = nullptr;
    const double v = std::strtod(token.c_str(), &end);
    if (end != token.c_str() + token.size() || !std::isfinite(v) || v < lo || v > hi) {
        return false;
    }
    out = v;
    return true;
}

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

class Parser {
public:
    explicit Parser(std::vector<std::string> words) : w_(std::move(words)) {}

    std::variant<ControlCommand, std::string> parse() {
        const std::string& name = w_[0];
        if (name == "status") {
            return simple(ControlVerb::Status, 0, 0, "status");
        }
        if (name == "help") {
            return simple(ControlVerb::Help, 0, 0, "help");
        }
        if (name == "drop-pulses") {
            return args(2, 2) ? drop_pulses() : usage("drop-pulses CRATE N");
        }
        if (name == "sync-input") {
            return w_.size() >= 3 && w_.size() <= 8
                       ? sync_input()
                       : usage("sync-input CRATE [period=S] [duty=D] [jitter=S] [drop_every=N] "
                               "[ppm=P] [drift=D]");
        }
        if (name == "clock") {
            return w_.size() >= 4 && w_.size() <= 5 ? module_clock()
                                                    : usage("clock CRATE SLOT [ppm=P] [drift=D]");
        }
        if (name == "crate-clock") {
            return w_.size() >= 3 && w_.size() <= 4 ? crate_clock()
                                                    : usage("crate-clock CRATE [ppm=P] [drift=D]");
        }
        if (name == "lose-words") {
            return args(3, 3) ? lose_words() : usage("lose-words CRATE SLOT N");
        }
        if (name == "stall") {
            return args(3, 3) ? stall() : usage("stall CRATE SLOT S");
        }
        if (name == "corrupt") {
            return args(2, 2) ? targeted(ControlVerb::Corrupt, true) : usage("corrupt CRATE SLOT");
        }
        if (name == "drop-connections") {
            return args(0, 2) ? targeted(ControlVerb::DropConnections, false)
                              : usage("drop-connections [CRATE [SLOT]]");
        }
        if (name == "refuse") {
            return args(1, 1) ? refuse() : usage("refuse S");
        }
        if (name == "restart") {
            return simple(ControlVerb::Restart, 0, 0, "restart");
        }
        return control_error("unknown command " + name + " (help lists them)");
    }

private:
    using Result = std::variant<ControlCommand, std::string>;

    bool args(std::size_t lo, std::size_t hi) const {
        return w_.size() - 1 >= lo && w_.size() - 1 <= hi;
    }
    static std::string usage(const std::string& form) { return control_error("usage: " + form); }

    Result simple(ControlVerb verb, std::size_t lo, std::size_t hi, const char* form) const {
        if (!args(lo, hi)) {
            return usage(form);
        }
        ControlCommand c;
        c.verb = verb;
        return c;
    }

    // Crate and slot of words i and i + 1 (the slot optional when `slot_needed` is false).
    bool target(std::size_t i, bool slot_needed, FaultTarget& t, std::string& why) const {
        if (w_.size() <= i) {
            return true;
        }
        t.crate = w_[i];
        if (w_.size() > i + 1) {
            std::uint64_t slot = 0;
            if (!parse_count(w_[i + 1], 1, kSlots, slot)) {
                why = control_error("slot must be 1..16, not " + w_[i + 1]);
                return false;
            }
            t.slot = static_cast<unsigned>(slot);
        } else if (slot_needed) {
            why = control_error("a slot is needed");
            return false;
        }
        return true;
    }

    Result targeted(ControlVerb verb, bool slot_needed) const {
        ControlCommand c;
        c.verb = verb;
        std::string why;
        if (!target(1, slot_needed, c.target, why)) {
            return why;
        }
        return c;
    }

    Result drop_pulses() const {
        ControlCommand c;
        c.verb = ControlVerb::DropPulses;
        c.target.crate = w_[1];
        std::uint64_t n = 0;
        if (parse_count(w_[2], 1, kMaxPulsesWithheld, n)) {
            c.pulses = static_cast<std::uint32_t>(n);
        } else {
            c.late_error = control_error("N must be 1.." + std::to_string(kMaxPulsesWithheld));
        }
        return c;
    }

    Result sync_input() const {
        ControlCommand c;
        c.verb = ControlVerb::SyncInput;
        c.target.crate = w_[1];
        c.late_error = sync_input_keys(c.sync);
        return c;
    }

    // A clock's key into `change`; false when `key` is none. The reply when its value is wrong.
    static bool clock_key(const std::string& key, const std::string& value, ClockChange& change,
                          std::string& why) {
        double v = 0.0;
        if (key == "ppm") {
            if (!parse_decimal(value, -kMaxPpm, kMaxPpm, v)) {
                why = control_error("ppm must be -1000..1000");
            }
            change.ppm = v;
            return true;
        }
        if (key == "drift") {
            if (!parse_decimal(value, -kMaxDrift, kMaxDrift, v)) {
                why = control_error("drift must be -100..100 ppm per hour");
            }
            change.drift = v;
            return true;
        }
        return false;
    }

    // The KEY=VALUE words from word `from` on, each once; `take` handles one and returns the
    // reply when it is wrong.
    template <typename Take>
    std::string keys(std::size_t from, const Take& take) const {
        std::vector<std::string> seen;
        for (std::size_t i = from; i < w_.size(); ++i) {
            const auto eq = w_[i].find('=');
            if (eq == std::string::npos) {
                return control_error("expected KEY=VALUE, not " + w_[i]);
            }
            const std::string key = w_[i].substr(0, eq);
            if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
                return control_error(key + " given twice");
            }
            seen.push_back(key);
            if (std::string why = take(key, w_[i].substr(eq + 1)); !why.empty()) {
                return why;
            }
        }
        return {};
    }

    std::string clock_keys(std::size_t from, ClockChange& change) const {
        return keys(from, [&](const std::string& key, const std::string& value) {
            std::string why;
            if (!clock_key(key, value, change, why)) {
                return control_error("unknown key " + key + " (ppm, drift)");
            }
            return why;
        });
    }

    Result module_clock() const {
        ControlCommand c;
        c.verb = ControlVerb::Clock;
        std::string why;
        if (!target(1, true, c.target, why)) {
            return why;
        }
        c.late_error = clock_keys(3, c.clock);
        return c;
    }

    Result crate_clock() const {
        ControlCommand c;
        c.verb = ControlVerb::CrateClock;
        c.target.crate = w_[1];
        c.late_error = clock_keys(2, c.clock);
        return c;
    }

    Result lose_words() const {
        ControlCommand c;
        c.verb = ControlVerb::LoseWords;
        std::string why;
        if (!target(1, true, c.target, why)) {
            return why;
        }
        if (!parse_count(w_[3], 1, kMaxWordsLost, c.words)) {
            c.late_error = control_error("N must be 1.." + std::to_string(kMaxWordsLost));
        }
        return c;
    }

    // The KEY=VALUE words into `change`; the reply when one is wrong.
    std::string sync_input_keys(SyncInputChange& change) const {
        return keys(2, [&change](const std::string& key, const std::string& value) {
            double v = 0.0;
            std::uint64_t count = 0;
            std::string why;
            if (key == "period") {
                if (!parse_decimal(value, 0.001, 3600.0, v)) {
                    return control_error("period must be 0.001..3600 seconds");
                }
                change.period_s = v;
            } else if (key == "duty") {
                if (!parse_decimal(value, 0.0, 1.0, v)) {
                    return control_error("duty must lie strictly between 0 and 1");
                }
                change.duty = v;
            } else if (key == "jitter") {
                if (!parse_decimal(value, 0.0, 3600.0, v)) {
                    return control_error("jitter must be 0 or more seconds");
                }
                change.jitter_s = v;
            } else if (key == "drop_every") {
                if (!parse_count(value, 0, 1000000, count)) {
                    return control_error("drop_every must be 0 (none dropped) or 2..1000000");
                }
                change.drop_every = static_cast<std::uint32_t>(count);
            } else if (!clock_key(key, value, change.clock, why)) {
                return control_error("unknown key " + key +
                                     " (period, duty, jitter, drop_every, ppm, drift)");
            }
            return why;
        });
    }

    Result stall() const {
        ControlCommand c;
        c.verb = ControlVerb::Stall;
        std::string why;
        if (!target(1, true, c.target, why)) {
            return why;
        }
        if (!parse_decimal(w_[3], 0.0, kMaxStallSeconds, c.seconds)) {
            c.late_error = control_error("S must be 0..3600 seconds");
        }
        return c;
    }

    Result refuse() const {
        ControlCommand c;
        c.verb = ControlVerb::Refuse;
        if (!parse_decimal(w_[1], 0.0, kMaxRefusalSeconds, c.seconds)) {
            return control_error("S must be 0..10000000 seconds (0 accepts again)");
        }
        return c;
    }

    std::vector<std::string> w_;
};

} // namespace

std::string control_error(const std::string& why) {
    return "error: " + why;
}

std::variant<ControlCommand, std::string> parse_control_line(std::string_view line) {
    for (const char ch : line) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\t') || c == 0x7F) {
            return control_error("control characters in the line");
        }
    }
    // Tabs and spaces part the words; every other byte that is left belongs to one.
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            ++i;
        }
        words.emplace_back(line.substr(start, i - start));
    }
    if (words.empty()) {
        return control_error("empty line (help lists the commands)");
    }
    return Parser(std::move(words)).parse();
}

} // namespace crateemu
