// The server's log lines as a test sees them: the sink records each line, `logged` waits a few
// seconds for one holding a fragment (the server logs from its own thread).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace emutest {

class LogRecorder {
public:
    // The sink for ServerOptions::log; the recorder must outlive the server, which logs while it
    // stops.
    std::function<void(const std::string&)> sink() {
        return [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(line);
        };
    }

    bool logged(const std::string& fragment,
                std::chrono::milliseconds within = std::chrono::seconds(5)) const {
        const auto deadline = std::chrono::steady_clock::now() + within;
        do {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                for (const auto& l : lines_) {
                    if (l.find(fragment) != std::string::npos) {
                        return true;
                    }
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

    // Lines logged so far that hold `fragment`.
    std::size_t count(const std::string& fragment) const {
        std::lock_guard<std::mutex> lock(mutex_);
        std::size_t n = 0;
        for (const auto& l : lines_) {
            n += l.find(fragment) != std::string::npos ? 1 : 0;
        }
        return n;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

} // namespace emutest
