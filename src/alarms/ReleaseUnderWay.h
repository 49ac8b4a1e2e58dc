#pragma once
// A release the operator confirmed whose row is neither in the history nor
// in the alarm queue yet. Its state goes to the file first, then its row to
// the history server, and either may wait long (another program holding
// the file, a slow server). Meanwhile the history's newest row of the
// variable is still its alarm, so the variable offers no second release
// while one is under way (a second confirm would store a second release
// row). At the program's end, the row of a release whose state is stored
// but whose row has not gone out yet joins the rows the history writer
// keeps for the next start, rather than being dropped with the windows'
// reads. A raise of the variable while its release is under way is newer
// than the alarm the operator released: its row waits for the release row,
// so the history's newest row of the variable is that raise, which the
// operator can release in turn.
#include "registry/TagLogQueue.h"

#include <cstdint>
#include <memory>

namespace qr {

class AlarmStateWriter;
class VariableRegistry;

class ReleaseUnderWay {
public:
    // Under way from now until the object is gone or done() (main thread).
    static std::shared_ptr<ReleaseUnderWay> begin(VariableRegistry& registry, const AlarmLogRow& row);
    ~ReleaseUnderWay();
    ReleaseUnderWay(const ReleaseUnderWay&) = delete;
    ReleaseUnderWay& operator=(const ReleaseUnderWay&) = delete;

    // The release's state goes to the file as `writer`'s batch `posted`
    // (main thread; the writer outlives the end's queueAtEnd()).
    void stateGoesAs(const AlarmStateWriter& writer, std::uint64_t posted);
    // The release's state is in the file: its row may go out (main thread).
    void stateStored();
    // Right before the row's INSERT goes out (any thread): false when the
    // program's end queued the row instead, so it must not go out.
    bool claimSend();
    // The row is in the history or in the alarm queue (any thread).
    void done();

    // Whether a release of variable `id` is under way (main thread).
    static bool underWay(int id);
    // The program's end, once the windows' reads take no more work: rows
    // not sent yet are queued in `registry`'s alarm queue; a row sent
    // without an answer is logged as not known to be stored (main thread).
    static void queueAtEnd(VariableRegistry& registry);

    // The scan's raise row of a variable whose release is under way (or
    // whose rows wait already) waits for the release row: true when `row`
    // was taken (main thread).
    static bool holdRaise(VariableRegistry& registry, AlarmLogRow& row);
    // The release row of variable `id` is in the history or the alarm queue:
    // the raise rows that waited for it join the alarm queue (main thread).
    static void passHeld(VariableRegistry& registry, int id);

private:
    ReleaseUnderWay(VariableRegistry& registry, const AlarmLogRow& row);

    enum class Phase { StateWaiting, RowWaiting, Out, Done };
    VariableRegistry* const m_registry;
    const AlarmLogRow m_row;
    Phase m_phase = Phase::StateWaiting; // under the list's mutex, as the two below
    const AlarmStateWriter* m_writer = nullptr;
    std::uint64_t m_posted = 0;
};

} // namespace qr
