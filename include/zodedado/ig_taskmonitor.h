// Task monitors: progress reporting and cancellation for long operations. A host implements
// IG_TaskMonitor to drive its own progress display; the library supplies an empty monitor, a sub-step
// monitor and a pass-through proxy, and TaskMonitorWrapper to bracket a task with Begin and End.
// Monitors hold no locks: a monitor is used by the thread running its task, and calls are passed to a
// parent or target on the calling thread.
#pragma once

#include <zodedado/zodedado_export.h>

#include <zaz20/zaz20.h>

#include <cstdint>

class ZODEDADO_API IG_TaskMonitor {
public:
    virtual ~IG_TaskMonitor();
    // A task (or sub-step) starts; positions will run from minimum to maximum.
    virtual void Begin(const CCA_String& title, const CCA_String& message, int32_t minimum,
                       int32_t maximum) = 0;
    // Progress; maximum -1 keeps the current maximum, any other value replaces it.
    virtual void SetPos(int32_t position, const CCA_String& message, int32_t maximum) = 0;
    // The task ends.
    virtual void End() = 0;
    // True when the host asks the task to stop.
    virtual bool IsCancelled() = 0;
};

// A new monitor that ignores everything and is never cancelled. The caller owns it.
ZODEDADO_API IG_TaskMonitor* CreateEmptyTaskMonitor();

// A new monitor for a task of count consecutive sub-steps, each bracketed by Begin and End. The parent
// sees one task running from 0 to 1000: the first Begin begins it, sub-step k (0-based) covers
// 1000*k/count to 1000*(k+1)/count, and the count-th End ends it. Cancellation is the parent's.
// The caller owns the monitor; parent (not owned) must outlive it. Limits: a count below 1 counts as 1;
// a sub-step whose maximum equals its minimum reports every position at the start of its share; mapped
// positions are clamped to the int32 range. With a null parent the monitor reports nowhere.
ZODEDADO_API IG_TaskMonitor* CreateSubStepTaskMonitor(IG_TaskMonitor* parent, int count);

// A new monitor that forwards SetPos and IsCancelled to target but never restarts or ends it: Begin
// becomes target SetPos(minimum, message, maximum) and End does nothing. The caller owns the monitor;
// target (not owned) must outlive it. With a null target the proxy does nothing and is never cancelled.
ZODEDADO_API IG_TaskMonitor* CreateTaskMonitorProxy(IG_TaskMonitor* target);

// Scope guard: begins the monitor on construction, ends it (and deletes it when owned) on destruction.
// A null monitor makes a wrapper that does nothing. Not copyable: two wrappers would end (and delete)
// one monitor twice; a move hands the monitor over and leaves the source empty.
class ZODEDADO_API TaskMonitorWrapper {
public:
    TaskMonitorWrapper(IG_TaskMonitor* monitor, const CCA_String& title, const CCA_String& message,
                       int minimum, int maximum, bool owned);
    ~TaskMonitorWrapper();
    TaskMonitorWrapper(const TaskMonitorWrapper&) = delete;
    TaskMonitorWrapper& operator=(const TaskMonitorWrapper&) = delete;
    TaskMonitorWrapper(TaskMonitorWrapper&& other) noexcept;
    // Ends (and when owned deletes) the monitor held so far, then takes other's.
    TaskMonitorWrapper& operator=(TaskMonitorWrapper&& other) noexcept;

    IG_TaskMonitor* Monitor() const { return m_monitor; }

private:
    void Release();

    IG_TaskMonitor* m_monitor;
    bool m_owned;
};
