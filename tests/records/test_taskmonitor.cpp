// Task monitors: sub-step mapping, proxy pass-through, wrapper ownership and broken limits.
#include <zodedado/ig_taskmonitor.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Records every call as one line of text.
class RecordingMonitor : public IG_TaskMonitor {
public:
    // Optional flag that the destructor sets to true, so a test can tell whether a wrapper deleted
    // this monitor even after its call log is gone; null means nobody is watching.
    explicit RecordingMonitor(bool* deleted = nullptr) : m_deleted(deleted) {}
    ~RecordingMonitor() override {
        if (m_deleted) *m_deleted = true;
    }
    void Begin(const CCA_String& title, const CCA_String& message, int32_t minimum,
               int32_t maximum) override {
        // Each Begin is recorded as "Begin title/message minimum maximum", so the expected vectors
        // below spell out exactly which calls reached this monitor and with what range.
        calls.push_back("Begin " + title.str() + "/" + message.str() + " " + std::to_string(minimum) + " " +
                        std::to_string(maximum));
    }
    void SetPos(int32_t position, const CCA_String& message, int32_t maximum) override {
        calls.push_back("SetPos " + std::to_string(position) + " " + message.str() + " " +
                        std::to_string(maximum));
        // Positions are also kept as plain numbers, so the mapping tests can compare values
        // without parsing the recorded text.
        positions.push_back(position);
    }
    void End() override { calls.push_back("End"); }
    bool IsCancelled() override { return cancelled; }

    std::vector<std::string> calls;
    std::vector<int32_t> positions;
    // IsCancelled returns this on every call; tests set it afterwards to check that wrappers ask
    // this monitor each time instead of keeping an earlier answer.
    bool cancelled = false;

private:
    bool* m_deleted;
};

TEST(TaskMonitor, EmptyMonitorDoesNothing) {
    // The empty monitor must still be a real object: every call is accepted and none has any
    // visible effect.
    std::unique_ptr<IG_TaskMonitor> monitor(CreateEmptyTaskMonitor());
    ASSERT_NE(monitor, nullptr);
    monitor->Begin("t", "m", 0, 10);
    monitor->SetPos(5, "m", -1);
    monitor->End();
    EXPECT_FALSE(monitor->IsCancelled());
}

// Only the first Begin reaches the parent, widened to 0..1000. Each of the four sub-steps owns 250
// of that range, so position 50 of 0..100 maps to 250 * i + 125 for step i. The parent gets its
// one End only after the fourth sub-step ends.
TEST(TaskMonitor, FourSubStepsShareTheParentRange) {
    RecordingMonitor parent;
    std::unique_ptr<IG_TaskMonitor> steps(CreateSubStepTaskMonitor(&parent, 4));
    for (int i = 0; i < 4; ++i) {
        steps->Begin("title", "msg", 0, 100);
        steps->SetPos(50, "half", -1);
        steps->End();
    }
    std::vector<std::string> expected = {"Begin title/msg 0 1000", "SetPos 125 half -1", "SetPos 375 half -1",
                                         "SetPos 625 half -1",     "SetPos 875 half -1", "End"};
    EXPECT_EQ(parent.calls, expected);
}

TEST(TaskMonitor, NewMaximumRescalesTheSubStep) {
    RecordingMonitor parent;
    std::unique_ptr<IG_TaskMonitor> steps(CreateSubStepTaskMonitor(&parent, 4));
    steps->Begin("t", "m", 0, 100);
    steps->SetPos(100, "m", 200);  // now half of the 0..200 range: middle of the first quarter
    EXPECT_EQ(parent.positions, std::vector<int32_t>{125});
    steps->SetPos(200, "m", -1);  // maximum 200 is kept
    // 200 of 0..200 fills the first quarter completely, landing on its upper edge 250 rather than
    // moving into the next sub-step.
    EXPECT_EQ(parent.positions.back(), 250);
}

// With a count of 2 each sub-step spans 500, and position 0 lands at the start of its step: 0,
// then 500. The third, unplanned step starts at 1000, the end of the range, and its End is not
// passed on.
TEST(TaskMonitor, SubStepsBeyondTheCountMapPastTheRange) {
    RecordingMonitor parent;
    std::unique_ptr<IG_TaskMonitor> steps(CreateSubStepTaskMonitor(&parent, 2));
    for (int i = 0; i < 3; ++i) {
        steps->Begin("t", "m", 0, 10);
        steps->SetPos(0, "m", -1);
        steps->End();
    }
    EXPECT_EQ(parent.positions, (std::vector<int32_t>{0, 500, 1000}));
    // The parent ended once, after the second sub-step.
    EXPECT_EQ(std::count(parent.calls.begin(), parent.calls.end(), "End"), 1);
}

// Cancellation is read from the parent on each call, so a flag set later is seen at once.
TEST(TaskMonitor, SubStepCancellationIsTheParents) {
    RecordingMonitor parent;
    std::unique_ptr<IG_TaskMonitor> steps(CreateSubStepTaskMonitor(&parent, 3));
    EXPECT_FALSE(steps->IsCancelled());
    parent.cancelled = true;
    EXPECT_TRUE(steps->IsCancelled());
}

// Callers that break the limits get defined, bounded positions.
struct BrokenLimitCase {
    const char* name;
    // Sub-step count given to CreateSubStepTaskMonitor; values below 1 are among the cases.
    int count;
    // Range for Begin, the single position passed to SetPos, and the maximum passed with it, where
    // -1 keeps the Begin maximum.
    int32_t minimum, maximum, position, newMaximum;
    // Parent position expected for that one SetPos, on the parent's 0..1000 scale.
    int32_t expected;
};

class SubStepLimits : public testing::TestWithParam<BrokenLimitCase> {};

TEST_P(SubStepLimits, GiveBoundedPositions) {
    const BrokenLimitCase& c = GetParam();
    RecordingMonitor parent;
    std::unique_ptr<IG_TaskMonitor> steps(CreateSubStepTaskMonitor(&parent, c.count));
    steps->Begin("t", "m", c.minimum, c.maximum);
    steps->SetPos(c.position, "m", c.newMaximum);
    // Each case makes exactly one SetPos call, so the parent must have recorded exactly one
    // position.
    ASSERT_EQ(parent.positions.size(), 1u);
    EXPECT_EQ(parent.positions[0], c.expected);
    steps->End();
    EXPECT_EQ(parent.calls.back(), "End");  // a count below 1 counts as 1: the first End ends the parent
}

// CountZero and CountNegative behave as one sub-step: 50 of 0..100 gives 500, and 100 of 100 gives
// 1000. A zero-width range, whether from Begin (7..7) or from a new maximum of 0, maps to 0.
// Positions far outside 0..1 saturate at INT32_MAX or INT32_MIN instead of wrapping when scaled by
// 1000. The full int32 range still maps its top to 1000.
INSTANTIATE_TEST_SUITE_P(
    TaskMonitor, SubStepLimits,
    testing::Values(BrokenLimitCase{"CountZero", 0, 0, 100, 50, -1, 500},
                    BrokenLimitCase{"CountNegative", -5, 0, 100, 100, -1, 1000},
                    BrokenLimitCase{"ZeroWidthRange", 1, 7, 7, 50, -1, 0},
                    BrokenLimitCase{"ZeroWidthNewMaximum", 1, 0, 100, 50, 0, 0},
                    BrokenLimitCase{"HugePosition", 1, 0, 1, INT32_MAX, -1, INT32_MAX},
                    BrokenLimitCase{"HugeNegativePosition", 1, 0, 1, INT32_MIN, -1, INT32_MIN},
                    BrokenLimitCase{"WidestRange", 1, INT32_MIN, INT32_MAX, INT32_MAX, -1, 1000}),
    [](const testing::TestParamInfo<BrokenLimitCase>& info) { return info.param.name; });

// Without a parent every call is dropped and cancellation reads as false.
TEST(TaskMonitor, SubStepWithoutParentReportsNowhere) {
    std::unique_ptr<IG_TaskMonitor> steps(CreateSubStepTaskMonitor(nullptr, 2));
    steps->Begin("t", "m", 0, 10);
    steps->SetPos(5, "m", -1);
    steps->End();
    EXPECT_FALSE(steps->IsCancelled());
}

// The proxy turns Begin into a SetPos at the minimum, carrying the Begin message and maximum and
// dropping the title. SetPos calls pass through unchanged, including a -1 maximum, and End never
// reaches the target. Cancellation is read from the target.
TEST(TaskMonitor, ProxyPassesThroughAndNeverEnds) {
    RecordingMonitor target;
    std::unique_ptr<IG_TaskMonitor> proxy(CreateTaskMonitorProxy(&target));
    proxy->Begin("title", "start", 10, 20);
    proxy->SetPos(15, "mid", -1);
    proxy->SetPos(16, "more", 40);
    proxy->End();
    std::vector<std::string> expected = {"SetPos 10 start 20", "SetPos 15 mid -1", "SetPos 16 more 40"};
    EXPECT_EQ(target.calls, expected);
    EXPECT_FALSE(proxy->IsCancelled());
    target.cancelled = true;
    EXPECT_TRUE(proxy->IsCancelled());
}

// With no target, every call is ignored and IsCancelled is false.
TEST(TaskMonitor, ProxyWithoutTargetDoesNothing) {
    std::unique_ptr<IG_TaskMonitor> proxy(CreateTaskMonitorProxy(nullptr));
    proxy->Begin("t", "m", 0, 1);
    proxy->SetPos(1, "m", -1);
    proxy->End();
    EXPECT_FALSE(proxy->IsCancelled());
}

// The wrapper calls Begin as soon as it is constructed. With the owning flag true, leaving the
// scope deletes the monitor, which shows through the flag.
TEST(TaskMonitor, OwningWrapperEndsThenDeletes) {
    bool deleted = false;
    auto* monitor = new RecordingMonitor(&deleted);
    {
        TaskMonitorWrapper wrapper(monitor, "t", "m", 0, 5, true);
        EXPECT_EQ(monitor->calls, std::vector<std::string>{"Begin t/m 0 5"});
        EXPECT_EQ(wrapper.Monitor(), monitor);
    }
    EXPECT_TRUE(deleted);
}

// With the owning flag false, the wrapper still calls End on scope exit but leaves deletion to the
// caller, here the stack.
TEST(TaskMonitor, BorrowingWrapperLeavesTheMonitorAlive) {
    bool deleted = false;
    RecordingMonitor monitor(&deleted);
    { TaskMonitorWrapper wrapper(&monitor, "t", "m", 0, 5, false); }
    EXPECT_FALSE(deleted);
    EXPECT_EQ(monitor.calls, (std::vector<std::string>{"Begin t/m 0 5", "End"}));
}

// Moving hands the monitor over without a second Begin and leaves the source empty. Move
// assignment first ends the monitor the target held, here a borrowed one that is not deleted, then
// takes over the owned one. The owned monitor is deleted once, when third leaves the scope.
TEST(TaskMonitor, MovedWrapperEndsAndDeletesOnce) {
    bool deleted = false;
    auto* monitor = new RecordingMonitor(&deleted);
    std::vector<std::string>* calls = &monitor->calls;
    {
        TaskMonitorWrapper first(monitor, "t", "m", 0, 5, true);
        TaskMonitorWrapper second(std::move(first));
        EXPECT_EQ(first.Monitor(), nullptr);
        EXPECT_EQ(calls->size(), 1u);
        RecordingMonitor other;
        TaskMonitorWrapper third(&other, "o", "m", 0, 1, false);
        third = std::move(second);  // ends the borrowed monitor, takes the owned one
        EXPECT_EQ(other.calls.back(), "End");
        EXPECT_FALSE(deleted);
    }
    EXPECT_TRUE(deleted);
}

TEST(TaskMonitor, WrapperOfNullDoesNothing) {
    // A null monitor with the owning flag set is accepted; construction and destruction do
    // nothing.
    TaskMonitorWrapper wrapper(nullptr, "t", "m", 0, 1, true);
    EXPECT_EQ(wrapper.Monitor(), nullptr);
}

}  // namespace
