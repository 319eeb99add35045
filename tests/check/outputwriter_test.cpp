// The standard streams' writer on a made-up stream whose reader the test holds back: lines that
// do not fit while the reader is away are dropped and counted, the earlier ones written whole
// and in order; the summary's writes wait for the reader until told to give up; a failed write
// stops the waiting; into a file on disk, a line waits for room instead of being dropped.
#include "output/outputwriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace check {
namespace {

// A reader that takes nothing until let go, then everything.
class HeldReader {
public:
    OutputWriter::RawWrite Write() {
        return [this](const char* bytes, std::size_t size, int& error) -> long {
            std::unique_lock guard(lock_);
            wake_.wait(guard, [&] { return reading_; });
            if (fail_) {
                error = ENOSPC;
                return -1;
            }
            text_.append(bytes, size);
            return static_cast<long>(size);
        };
    }
    void LetGo(bool fail = false) {
        std::lock_guard guard(lock_);
        reading_ = true;
        fail_ = fail;
        wake_.notify_all();
    }
    std::string Text() {
        std::lock_guard guard(lock_);
        return text_;
    }

private:
    std::mutex lock_;
    std::condition_variable wake_;
    bool reading_ = false;
    bool fail_ = false;
    std::string text_;
};

TEST(OutputWriter, LinesThatDoNotFitAreDroppedAndCountedTheEarlierWrittenInOrder) {
    HeldReader reader;
    OutputWriter writer(reader.Write(), 100);
    std::string expected;
    for (int i = 0; i < 30; ++i) {
        const std::string line = "line " + std::to_string(i) + "\n"; // 7 or 8 bytes
        writer.Offer(line);
        if (expected.size() + line.size() <= 100) {
            expected += line;
        }
    }
    EXPECT_EQ(writer.Dropped(), 30u - 13u);
    writer.Offer("a redraw\n", false);
    EXPECT_EQ(writer.Dropped(), 30u - 13u) << "a redraw that did not fit is not lost output";
    reader.LetGo();
    EXPECT_TRUE(writer.Drain({}));
    EXPECT_EQ(reader.Text(), expected);
    EXPECT_EQ(writer.Error(), 0);
}

TEST(OutputWriter, APutWaitsForTheReaderUntilToldToGiveUp) {
    HeldReader reader;
    OutputWriter writer(reader.Write(), 16);
    const std::string summary(40, 's');
    int asked = 0;
    EXPECT_FALSE(writer.Put(summary, [&] { return ++asked >= 3; }));
    EXPECT_EQ(asked, 3);
    EXPECT_FALSE(writer.Drain([] { return true; }));
    reader.LetGo();
    EXPECT_TRUE(writer.Put(summary, {}));
    EXPECT_TRUE(writer.Drain({}));
    // The part of the first that had room, then the whole second: nothing dropped.
    EXPECT_EQ(reader.Text(), std::string(16, 's') + summary);
    EXPECT_EQ(writer.Dropped(), 0u);
}

TEST(OutputWriter, AFailedWriteEndsTheWaitingAndDropsTheRest) {
    HeldReader reader;
    OutputWriter writer(reader.Write(), 16);
    writer.Offer("first\n");
    reader.LetGo(true);
    EXPECT_TRUE(writer.Put(std::string(100, 'x'), {})) << "no wait for a stream that failed";
    EXPECT_TRUE(writer.Drain({}));
    EXPECT_EQ(writer.Error(), ENOSPC);
    EXPECT_EQ(reader.Text(), "");
}

TEST(OutputWriter, IntoAFileALineWaitsForRoomAndNoneIsLost) {
    HeldReader reader;
    OutputWriter writer(reader.Write(), 100, OutputWriter::WhenFull::Wait);
    std::string expected;
    std::atomic<int> offered = 0;
    std::thread producer([&] {
        for (int i = 0; i < 30; ++i) {
            writer.Offer("line " + std::to_string(i) + "\n");
            ++offered;
        }
    });
    for (int i = 0; i < 30; ++i) {
        expected += "line " + std::to_string(i) + "\n";
    }
    // The first 13 lines fit; the 14th waits for the held reader, however long it is held.
    while (offered < 13) {
        std::this_thread::yield();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(offered, 13);
    reader.LetGo();
    producer.join();
    EXPECT_TRUE(writer.Drain({}));
    EXPECT_EQ(reader.Text(), expected);
    EXPECT_EQ(writer.Dropped(), 0u);
    // A redraw is still left out rather than waited for.
    writer.Offer(std::string(200, 'r'), false);
    EXPECT_TRUE(writer.Drain({}));
    EXPECT_EQ(reader.Text(), expected);
}

} // namespace
} // namespace check
