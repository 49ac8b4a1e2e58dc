#pragma once
// The program's own writes on its other connections lock the configuration
// file for a few milliseconds at a time: a lock met once is most likely one
// of them, not another program. Whoever meets a lock tries again after a
// short pause, and only locks met on QuickTries tries in a row are taken for
// another program holding the file (an outage: its line, its slower looks).
#include <atomic>
#include <cstdint>

namespace qr {

// A writer of the program's own on a thread of its own holds one for the
// length of its transaction on the configuration file (a reader on such a
// thread, for the length of its read: its lock keeps a writer out too). A loaded machine can
// keep such a transaction going for many ticks, so the main thread's readers
// do not take a lock met meanwhile for another program's.
class OwnWrite {
public:
    OwnWrite()
    {
        s_active.fetch_add(1);
        s_changes.fetch_add(1);
    }
    ~OwnWrite()
    {
        s_changes.fetch_add(1);
        s_active.fetch_sub(1);
    }
    OwnWrite(const OwnWrite&) = delete;
    OwnWrite& operator=(const OwnWrite&) = delete;

    // Taken as a read begins.
    class Since {
    public:
        Since() : m_changes(s_changes.load()) {}
        // One of the program's own transactions was under way at some moment since.
        bool met() const { return s_active.load() > 0 || s_changes.load() != m_changes; }

    private:
        std::uint64_t m_changes;
    };

private:
    static inline std::atomic<int> s_active{0};
    static inline std::atomic<std::uint64_t> s_changes{0};
};

class LockTries {
public:
    static constexpr int QuickTries = 5;
    static constexpr int QuickPauseMs = 40;

    // A try met a lock: true once the tries in vain in a row make an outage.
    bool inVain() { return ++m_inVain >= QuickTries; }
    // A read of the main thread met a lock: the same, but a lock met while
    // one of the program's own writers was in its transaction is theirs and
    // does not count (nor does it end the row), however long it lasts. The
    // writers themselves count every lock: two of them retrying on a file
    // another program reads would otherwise take each other's tries for
    // their own writes and never call it an outage.
    bool inVain(const OwnWrite::Since& readSince) { return !readSince.met() && inVain(); }
    // A try got through, or failed for a cause of its own.
    void reset() { m_inVain = 0; }
    // Tries in vain since the last reset.
    int count() const { return m_inVain; }

private:
    int m_inVain = 0;
};

} // namespace qr
