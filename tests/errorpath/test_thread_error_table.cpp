// Per-thread error records live as long as their thread: a new thread starts clean even when the
// system hands it a dead thread's id, and a context holds records of live threads only.

#include <gtest/gtest.h>

#include <thread>

#include "errorpath/thread_error_table.h"

using zod::errorpath::ThreadErrorRecord;
using zod::errorpath::ThreadErrorTable;

namespace {
constexpr int kThreads = 2000;
}

TEST(ThreadErrors, ManyShortLivedThreadsEachStartCleanAndLeaveNothing) {
    ThreadErrorTable table;
    int dirtyStarts = 0;
    for (int i = 0; i < kThreads; ++i) {
        std::thread([&] {
            ThreadErrorRecord& record = table.Current();
            if (record.code != 0 || !record.message.empty() || !record.warnings.empty()) ++dirtyStarts;
            record.code = 0x2000001;
            record.message = "left behind";
            record.warnings.emplace_back("undrained");
        }).join();
        ASSERT_EQ(table.Size(), 0u) << "after thread " << i;
    }
    EXPECT_EQ(dirtyStarts, 0);
}

TEST(ThreadErrors, TheTableHoldsTheLiveThreads) {
    ThreadErrorTable table;
    table.Current().code = 7;
    std::thread([&] {
        table.Current().code = 9;
        EXPECT_EQ(table.Size(), 2u);
    }).join();
    EXPECT_EQ(table.Size(), 1u);
    EXPECT_EQ(table.Current().code, 7);
}

TEST(ThreadErrors, ATableGoneBeforeItsThreadsLeavesThemWorking) {
    // A thread that used a table destroyed since, then another one, ends cleanly.
    std::thread([] {
        {
            ThreadErrorTable gone;
            gone.Current().code = 1;
        }
        ThreadErrorTable other;
        EXPECT_EQ(other.Current().code, 0);
        other.Current().code = 2;
        EXPECT_EQ(other.Size(), 1u);
    }).join();
}

TEST(ThreadErrors, EachTableKeepsItsOwnRecordPerThread) {
    ThreadErrorTable first, second;
    first.Current().code = 1;
    second.Current().code = 2;
    EXPECT_EQ(first.Current().code, 1);
    EXPECT_EQ(second.Current().code, 2);
}
