/*
 * Tests the life of a thread object: start, suspended start, end, self-deletion, an escaping
 * exception and a refused start. The worker reports its progress into a Record owned by the test,
 * under the Record's mutex, and the test waits there for a flag. This is needed because a thread
 * that frees itself must not be touched through its pointer after the start.
 */
#include "forms/forms.h"
#include "thread_name.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

namespace {

// What the threads below report back; it outlives them.
struct Record {
    std::mutex mutex;
    std::condition_variable changed;
    bool executed = false;
    bool destroyed = false;
    std::string name;

    void Set(bool Record::*flag) {
        std::lock_guard lock(mutex);
        this->*flag = true;
        // Notifying under the lock keeps a waiter from returning, and destroying the Record,
        // before notify_all is done.
        changed.notify_all();
    }
    bool WaitFor(bool Record::*flag) {
        std::unique_lock lock(mutex);
        // The flag is checked before waiting too, so one set earlier is not missed. After ten
        // seconds without it the result is false.
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return this->*flag; });
    }
};

constexpr const char* kName = "LTR11THREAD-with-a-long-name";

class Worker : public TThread {
public:
    Worker(Record& record, bool suspended, bool free_on_terminate, bool fail = false)
        : TThread(suspended), record_(record), fail_(fail) {
        FreeOnTerminate = free_on_terminate;
    }
    // Runs before the base class's destructor, so the flag says that the deletion has begun, not
    // that it is over.
    ~Worker() override { record_.Set(&Record::destroyed); }

protected:
    void Execute() override {
        NameThreadForDebugging(kName);
        const std::string name = CurrentThreadName();
        {
            std::lock_guard lock(record_.mutex);
            record_.name = name;
        }
        // Set after the name is stored, so whoever has seen this flag or the later one can read
        // the name.
        record_.Set(&Record::executed);
        if (fail_) {
            throw std::runtime_error("receive failed");
        }
    }

private:
    Record& record_;
    bool fail_;
};

TEST(Thread, FreeOnTerminateDeletesItselfAfterExecute) {
    Record record;
    TThread::Create<Worker>(record, false, true); // nobody touches it after the start
    ASSERT_TRUE(record.WaitFor(&Record::destroyed));
    EXPECT_TRUE(record.executed);
    EXPECT_EQ(record.name, NameAsKept(kName)) << "as much of the name as the system keeps";
}

TEST(Thread, SuspendedStartWaitForAndFinished) {
    Record record;
    // Without FreeOnTerminate the caller owns the object and deletes it.
    std::unique_ptr<Worker> worker(TThread::Create<Worker>(record, true, false));
    EXPECT_FALSE(worker->Finished());
    {
        std::unique_lock lock(record.mutex);
        EXPECT_FALSE(record.changed.wait_for(lock, std::chrono::milliseconds(50), [&] {
            return record.executed;
        })) << "a suspended thread waits for Start";
    }
    worker->Start();
    worker->WaitFor();
    EXPECT_TRUE(worker->Finished());
    EXPECT_TRUE(record.executed);
    worker.reset();
    EXPECT_TRUE(record.destroyed);
}

TEST(Thread, AnExceptionEscapingExecuteIsLoggedNotFatal) {
    Record record;
    testing::internal::CaptureStderr();
    TThread::Create<Worker>(record, false, true, true);
    // The log is collected after this wait, so the message has to be written before the object is
    // freed.
    ASSERT_TRUE(record.WaitFor(&Record::destroyed)) << "freed after a failed Execute too";
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("receive failed"), std::string::npos) << log;
}

TEST(Thread, RefusedStartThrowsEThreadAndFreesTheObject) {
    Record record;
    TThread::FailNextStartForTesting();
    try {
        TThread::Create<Worker>(record, false, true);
        FAIL() << "the start should have failed";
    } catch (const EThread& e) {
        EXPECT_EQ(e.Message(), "Thread creation error: Resource temporarily unavailable");
    }
    // Checked without waiting: the object is gone before the exception reaches the caller.
    EXPECT_TRUE(record.destroyed) << "Create frees what it made";
    EXPECT_FALSE(record.executed);

    Record next; // only the next start fails
    TThread::Create<Worker>(next, false, true);
    EXPECT_TRUE(next.WaitFor(&Record::destroyed));
}

} // namespace
