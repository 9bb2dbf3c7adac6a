#include "PromptWakeups.h"

#include <QtGlobal>

#if defined(Q_OS_LINUX)
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#endif

namespace PromptWakeups {

#if defined(Q_OS_LINUX) && defined(SYS_sched_setattr)

namespace {

// The kernel's struct sched_attr (include/uapi/linux/sched/types.h), which
// glibc does not declare; the header that does clashes with <sched.h>.
struct SchedAttr
{
    std::uint32_t size;
    std::uint32_t policy;
    std::uint64_t flags;
    std::int32_t nice;
    std::uint32_t priority;
    std::uint64_t runtimeNs; // for a normal thread: the time slice it asks for
    std::uint64_t deadlineNs;
    std::uint64_t periodNs;
};

// The shortest and the longest slice the kernel grants; the default is a few
// times the shortest.
constexpr std::uint64_t ShortSliceNs = 100'000;
constexpr std::uint64_t LongSliceNs = 100'000'000;
// SCHED_FLAG_RESET_ON_FORK: threads and processes started later do not inherit the slice.
constexpr std::uint64_t ResetOnFork = 0x01;

bool askForSlice(std::uint64_t sliceNs, std::uint64_t flags)
{
    SchedAttr attr {};
    attr.size = sizeof attr;
    if (syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) != 0 || attr.policy != SCHED_OTHER)
        return false;
    attr.size = sizeof attr;
    attr.flags = flags;
    attr.runtimeNs = sliceNs;
    return syscall(SYS_sched_setattr, 0, &attr, 0) == 0;
}

} // namespace

bool askForThisThread()
{
    return askForSlice(ShortSliceNs, 0);
}

bool giveWayForThisThread()
{
    return askForSlice(LongSliceNs, ResetOnFork);
}

long long sliceOfThisThread()
{
    SchedAttr attr {};
    if (syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) != 0)
        return -1;
    return static_cast<long long>(attr.runtimeNs);
}

#else

bool askForThisThread()
{
    return false;
}

bool giveWayForThisThread()
{
    return false;
}

long long sliceOfThisThread()
{
    return -1;
}

#endif

} // namespace PromptWakeups
