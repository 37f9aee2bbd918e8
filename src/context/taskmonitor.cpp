// The library's task monitors: empty, sub-step and proxy, and the Begin/End scope guard.
#include <zodedado/ig_taskmonitor.h>

#include <climits>
#include <cmath>
#include <utility>

IG_TaskMonitor::~IG_TaskMonitor() = default;

namespace {

class EmptyTaskMonitor final : public IG_TaskMonitor {
public:
    void Begin(const CCA_String&, const CCA_String&, int32_t, int32_t) override {}
    void SetPos(int32_t, const CCA_String&, int32_t) override {}
    void End() override {}
    bool IsCancelled() override { return false; }
};

// Stores a float position as int32: truncation toward zero, with NaN and out-of-range values pinned, so
// a caller breaking the limits never gets undefined conversions or wrapped positions.
int32_t TruncateToPosition(float value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<float>(INT32_MAX)) return INT32_MAX;
    if (value <= static_cast<float>(INT32_MIN)) return INT32_MIN;
    return static_cast<int32_t>(value);
}

int32_t ClampToPosition(int64_t value) {
    return static_cast<int32_t>(value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : value);
}

// Maps count consecutive sub-steps onto equal shares of a parent task running from 0 to m_total. All
// arithmetic is single precision; positions are truncated toward zero.
class SubStepMonitor final : public IG_TaskMonitor {
public:
    SubStepMonitor(IG_TaskMonitor* parent, int count) : m_parent(parent), m_count(count < 1 ? 1 : count) {}

    void Begin(const CCA_String& title, const CCA_String& message, int32_t minimum,
               int32_t maximum) override {
        m_minimum = minimum;
        m_maximum = maximum;
        m_scale = ScaleFor(maximum);
        if (m_step == 0 && m_parent) m_parent->Begin(title, message, 0, m_total);
        m_base = TruncateToPosition(Share() * static_cast<float>(m_step));
        if (m_step < INT32_MAX) ++m_step;
    }

    void SetPos(int32_t position, const CCA_String& message, int32_t maximum) override {
        if (maximum != -1) {
            m_maximum = maximum;
            m_scale = ScaleFor(maximum);
        }
        float offset = (static_cast<float>(position) - static_cast<float>(m_minimum)) * m_scale;
        int64_t mapped = static_cast<int64_t>(m_base) + TruncateToPosition(offset);
        if (m_parent) m_parent->SetPos(ClampToPosition(mapped), message, -1);
    }

    void End() override {
        if (m_step == m_count && m_parent) m_parent->End();
    }

    bool IsCancelled() override { return m_parent && m_parent->IsCancelled(); }

private:
    float Share() const { return static_cast<float>(m_total) / static_cast<float>(m_count); }

    // A zero-width range would divide by zero: its positions all map to the start of the share.
    float ScaleFor(int32_t maximum) const {
        float width = static_cast<float>(maximum) - static_cast<float>(m_minimum);
        return width == 0.0f ? 0.0f : Share() / width;
    }

    IG_TaskMonitor* m_parent;
    float m_scale = 1.0f;
    int32_t m_minimum = 0;
    int32_t m_maximum = 0;
    int32_t m_total = 1000;
    int32_t m_step = 0;
    int32_t m_count;
    int32_t m_base = 0;
};

// Forwards progress to a monitor that somebody else begins and ends.
class TaskMonitorProxy final : public IG_TaskMonitor {
public:
    explicit TaskMonitorProxy(IG_TaskMonitor* target) : m_target(target) {}

    void Begin(const CCA_String&, const CCA_String& message, int32_t minimum, int32_t maximum) override {
        if (m_target) m_target->SetPos(minimum, message, maximum);
    }
    void SetPos(int32_t position, const CCA_String& message, int32_t maximum) override {
        if (m_target) m_target->SetPos(position, message, maximum);
    }
    void End() override {}
    bool IsCancelled() override { return m_target && m_target->IsCancelled(); }

private:
    IG_TaskMonitor* m_target;
};

}  // namespace

IG_TaskMonitor* CreateEmptyTaskMonitor() { return new EmptyTaskMonitor(); }

IG_TaskMonitor* CreateSubStepTaskMonitor(IG_TaskMonitor* parent, int count) {
    return new SubStepMonitor(parent, count);
}

IG_TaskMonitor* CreateTaskMonitorProxy(IG_TaskMonitor* target) { return new TaskMonitorProxy(target); }

TaskMonitorWrapper::TaskMonitorWrapper(IG_TaskMonitor* monitor, const CCA_String& title,
                                       const CCA_String& message, int minimum, int maximum, bool owned)
    : m_monitor(monitor), m_owned(owned) {
    if (m_monitor) m_monitor->Begin(title, message, minimum, maximum);
}

TaskMonitorWrapper::~TaskMonitorWrapper() { Release(); }

TaskMonitorWrapper::TaskMonitorWrapper(TaskMonitorWrapper&& other) noexcept
    : m_monitor(std::exchange(other.m_monitor, nullptr)), m_owned(std::exchange(other.m_owned, false)) {}

TaskMonitorWrapper& TaskMonitorWrapper::operator=(TaskMonitorWrapper&& other) noexcept {
    if (this != &other) {
        Release();
        m_monitor = std::exchange(other.m_monitor, nullptr);
        m_owned = std::exchange(other.m_owned, false);
    }
    return *this;
}

void TaskMonitorWrapper::Release() {
    if (!m_monitor) return;
    m_monitor->End();
    if (m_owned) delete m_monitor;
    m_monitor = nullptr;
}
