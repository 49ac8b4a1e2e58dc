#pragma once
// The program's own writes on its other connections lock the configuration
// file for a few milliseconds at a time: a lock met once is most likely one
// of them, not another program. Whoever meets a lock tries again after a
// short pause, and only locks met on QuickTries tries in a row are taken for
// another program holding the file (an outage: its line, its slower looks).
namespace qr {

class LockTries {
public:
    static constexpr int QuickTries = 5;
    static constexpr int QuickPauseMs = 40;

    // A try met a lock: true once the tries in vain in a row make an outage.
    bool inVain() { return ++m_inVain >= QuickTries; }
    // A try got through, or failed for a cause of its own.
    void reset() { m_inVain = 0; }
    // Tries in vain since the last reset.
    int count() const { return m_inVain; }

private:
    int m_inVain = 0;
};

} // namespace qr
