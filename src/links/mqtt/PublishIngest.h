#pragma once
// A PUBLISH received by the MQTT client, stored into the registry: the topic
// names the variable through RequestList; the payload is deciphered with the
// variable's key, cut from its JSON member when the variable names one ("$"
// key ":" name), scaled by the variable's formula over MainDataNew, stored by
// the store convention and queued for the history when the variable is
// logged. Every received PUBLISH releases the strip charts; one that reaches
// a variable also marks that values were produced.
#include "common/RunState.h"
#include "engine/CLineParser.h"
#include "links/mqtt/PayloadCipher.h"
#include "registry/RecordErrors.h"
#include "registry/VariableRegistry.h"

namespace qr::mqtt {

class PublishIngest {
public:
    PublishIngest(VariableRegistry& registry, RunState& state, ValueList& MainDataNew, const CipherKeys& keys)
        : m_registry(registry), m_state(state), m_mainDataNew(MainDataNew), m_keys(keys)
    {
    }

    void ingest(const QString& topic, const QByteArray& payload);

    // The value that a payload received on the RequestList entry `entry`
    // (of variable `variable`) stores, or nothing when it stores nothing.
    // `produced` is cleared for a JSON payload without any object; `plain`,
    // when given, receives the deciphered payload text. The built-in broker
    // converts its clients' PUBLISH packets here too.
    std::optional<QString> convert(int entry, const QString& variable, const QByteArray& payload, bool& produced,
                                   QString* plain = nullptr);

private:
    std::optional<QString> scaled(const QString& variable, const QString& raw, const QString& formula);

    VariableRegistry& m_registry;
    RunState& m_state;
    ValueList& m_mainDataNew;
    const CipherKeys& m_keys;
    TLineParser m_parser;
    RecordErrors m_errors;
};

} // namespace qr::mqtt
