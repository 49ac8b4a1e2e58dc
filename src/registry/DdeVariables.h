#pragma once
// The DDE timer's work: every 500 ms it reads the variables whose source is a
// DDE item ("=" service "|" topic "!" item) through one conversation, stores,
// scales, queues history rows and publishes on change like the device poll,
// and carries out the one poke that an operator write left waiting.
#include "registry/MqttPublisher.h"
#include "registry/RecordErrors.h"
#include "registry/VariableRegistry.h"

#include <QString>
#include <functional>

namespace qr {

class DdeClient;
class MarkedTimer;

// The parts of a DDE source, each with its surrounding blanks removed; the
// item is cut to 255 characters. A missing separator leaves the parts after
// it empty.
struct DdeSource {
    QString service;
    QString topic;
    QString item;
};
DdeSource parseDdeSource(const QString& source);

// One write that waits for the DDE timer; all empty when none waits. A new
// write replaces a waiting one.
struct PendingDdePoke {
    QString Service;
    QString Topic;
    QString Item;
    QString Value;
    bool waiting() const { return !Service.isEmpty() || !Topic.isEmpty() || !Item.isEmpty(); }
    void clear() { *this = PendingDdePoke(); }
};

class DdeVariables {
public:
    // Scaling formula evaluation: (formula, name, raw value text) -> value
    // text ("0" when the formula fails). May raise for a value that breaks
    // the formula; that record then keeps its old value.
    using Scaler = std::function<QString(const QString& formula, const QString& name, const QString& raw)>;

    DdeVariables(VariableRegistry& registry, DdeClient& conversation);

    void setScaler(Scaler scaler) { m_scaler = std::move(scaler); }
    void setPublisher(MqttPublisher* client) { m_client = client; }

    PendingDdePoke& pendingPoke() { return m_pending; } // PendingDdePoke
    // Sets the pending poke from a variable's source and the value.
    void requestPoke(const QString& source, const QString& value);

    // What the acquisition start does before it starts the timer: empties
    // the pending poke and resets the conversation (link closed, no service
    // or topic).
    void resetConversation();

    // One tick of TimeDDE (its Tag is the stop marker).
    void TimeDDETimer(const MarkedTimer& timer);

private:
    // Returns false when the tick must end at once.
    bool servePendingPoke();
    bool readRecords(const MarkedTimer& timer);
    void produce(VariableRecord& r, int position, QString value);

    VariableRegistry& m_registry;
    DdeClient& m_conv;            // DdeClientConv1
    int m_conversationTag = 0;    // 1 while the conversation is being reset
    PendingDdePoke m_pending;
    Scaler m_scaler;
    MqttPublisher* m_client = nullptr;
    RecordErrors m_errors;
};

} // namespace qr
