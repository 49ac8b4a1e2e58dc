#pragma once
// The actions of an event (the event engine's active step) and what the
// release of a once-per-activation event restores. Runs on the main thread
// inside the engine's pass. Rows are read once per event and kept until the
// engine loads its panel again; the outbox throttle and the program latch are
// written back to their rows, and the outbox rows queued, through a queue
// that stores them off the main thread: a file held by another program
// neither holds the pass nor loses a row.
#include "actions/ActionHost.h"
#include "actions/ActionRows.h"
#include "engine/ListVarView.h"
#include "platform/WriteJournal.h"
#include "registry/WritePaths.h"

#include <QString>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

class QTimer;

namespace qr {
class ConfigWriteQueue;
}

namespace qr {
class EventEngine;
struct EventRow;
} // namespace qr

namespace qr::actions {

// The outbox throttle of one channel: a queued row is armed again once this
// long has passed since it was queued; an idle row is queued when never
// queued or when this long has passed.
struct ThrottleLimits {
    qint64 rearmMs;
    qint64 queueMs;
};
ThrottleLimits throttleLimits(const QString& emailSubject);
// One outbox action of a run: true when a row is to be queued now.
bool throttle(MailAction& m, qint64 nowMs);

class ActionStage {
public:
    explicit ActionStage(ActionHost host);
    ~ActionStage();

    // The statements the stage stores through the host's queue (rowWrites).
    static std::vector<WriteJournal::Kind> storedKinds();

    // Installs run, release and the reload on the engine.
    void plugInto(EventEngine& engine);

    void run(EventEngine& engine, EventRow& event);
    void release(EventEngine& engine, EventRow& event);
    void forget() { m_rows.clear(); }

    ActionHost& host() { return m_host; }
    EventActions* rowsOf(int eventId); // read on first use; nullptr when unreadable

    // A "CLOSE" action ran since the last call (the window closes after the pass).
    bool takeCloseRequest() { return std::exchange(m_closeRequested, false); }
    // The program a program action last left to be started after the pass (empty when none).
    const QString& pendingProgram() const { return m_pendingProgram; }
    // Waits until the rows stored so far are in the file, at most timeoutMs.
    bool waitWritten(int timeoutMs);

private:
    bool itemAction(EventEngine& engine, EventRow& event, ItemAction& a); // false: the pass ends
    bool link(EventEngine& engine, const EventRow& event, const QString& name);
    void writeValue(ItemAction& a);
    std::optional<WritePaths::PublishTarget> publishTarget(const QString& variable) const;
    void imageAction(ImageAction& a);
    void labelAction(LabelAction& a);
    void programAction(ProgramAction& a);
    void eventMessage(const EventRow& event);
    void queueMail(const MailAction& m);
    void storeThrottle(const MailAction& m);
    MailThrottles& throttles() { return m_host.throttles ? *m_host.throttles : m_ownThrottles; }
    QString evaluate(const QString& expression, bool* ok);
    const ListVarView& definitions();
    void resolveIndexes(EventActions& rows) const;
    void storeRow(const WriteJournal::Kind& kind, const QVariantList& values, const QString& key = {});

    ActionHost m_host;
    std::unordered_map<int, EventActions> m_rows;
    std::unordered_map<int, bool> m_latched;    // the program latches this stage stored, by ActionID (kept over loads)
    MailThrottles m_ownThrottles; // the outbox throttles stored, when the host shares none (kept over loads)
    ListVarView m_listVar; // the variables' kinds and masks the outbox texts are written with
    bool m_closeRequested = false;
    QString m_pendingProgram;
    std::unique_ptr<ConfigWriteQueue> m_ownRowWrites; // when the host gives none
};

} // namespace qr::actions
