#pragma once
// The pace of a worker's tries to store on the configuration file, which
// another program may hold. A try does not wait for a lock: a commit waiting
// for the file's readers to go keeps every new reader out meanwhile (the main
// thread's reads too) for as long as another program keeps a read open. It
// fails at once instead and is tried again shortly; a few quick tries in
// vain, not one, make an outage, since the program's own brief writes on
// other connections lock the file too. An outage is logged once, then tried
// again after a growing pause, and its end is logged once.
//
// The pause stays short, the same for every writer on the file: a try that
// meets the lock costs the file's readers nothing, and what waits is what
// others wait on (an alarm's release, the rows of an event's mails and
// requests), so the file free again is written within about a second.
#include "common/GrowingPause.h"
#include "platform/LockTries.h"

#include <chrono>
#include <optional>

namespace qr {

class HeldFileRetry {
public:
    using Clock = std::chrono::steady_clock;

    // the pause of an outage
    static constexpr int FirstPauseMs = 500;
    static constexpr int LongestPauseMs = 1000;

    // A try stored what it tried; true when that ends an outage (to be logged).
    bool stored();
    // A try failed; true when that begins an outage (to be logged). The
    // end's try (last) has no quick tries after it: its failure counts at once.
    bool failed(bool last = false);
    // Whether the tries fail for longer than a brief lock.
    bool outage() const { return m_outage; }
    // When the next try is due; none while nothing failed (a try waits for work only).
    std::optional<Clock::time_point> due() const { return m_due; }

private:
    GrowingPause m_pause{FirstPauseMs, LongestPauseMs};
    bool m_outage = false;
    LockTries m_quick; // tries in vain since the last stored one, before an outage
    std::optional<Clock::time_point> m_due;
};

} // namespace qr
