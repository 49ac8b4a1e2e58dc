/*
 * Turns an incoming PUBLISH into a stored variable value. ingest finds the RequestList entry and
 * the variable for the topic and hands the payload to convert. convert deciphers the payload with
 * the entry's key, optionally cuts out one JSON member, and runs the scaling formula through
 * scaled. Failures are recorded per variable in m_errors and leave the stored value untouched.
 */
#include "links/mqtt/PublishIngest.h"

#include "common/AppException.h"
#include "engine/FormulaProtocol.h"
#include "engine/LineParserErrors.h"
#include "links/mqtt/JsonMember.h"
#include "registry/ValueProducer.h"

namespace qr::mqtt {

namespace {

AppException undecipherable(const QString& topic)
{
    // neither the key nor any part of the payload goes into the log
    return AppException(QStringLiteral("EPayloadObfuscation"),
                        QStringLiteral("a payload on topic \"%1\" does not decipher with the variable's key; it is dropped")
                            .arg(topic));
}

} // namespace

void PublishIngest::ingest(const QString& topic, const QByteArray& payload)
{
    // Set before the topic lookup, so even a topic with no RequestList entry releases the charts.
    m_state.ChartFeedReady = true;
    const int entry = m_registry.RequestList.indexOfName(topic);
    if (entry < 0) return;
    const QString variable = m_registry.IsiRequest(entry);
    const int t = m_registry.indexOf(variable);
    // Stays true when the variable is not in the registry, so ValuesProduced is still set in that
    // case. Only convert clears it.
    bool produced = true;
    if (t >= 0) {
        if (std::optional<QString> value = convert(entry, variable, payload, produced)) {
            m_registry.store(t, *value);
            queueHistoryRow(m_registry, variable, value->trimmed());
        }
    }
    if (produced) m_registry.ValuesProduced = true;
}

std::optional<QString> PublishIngest::convert(int entry, const QString& variable, const QByteArray& payload,
                                              bool& produced, QString* plain)
{
    QString text = QString::fromUtf8(payload);
    // Checked on the raw payload, before any deciphering.
    if (text.trimmed().isEmpty()) return std::nullopt;

    bool isNumber = false;
    // A non-numeric or non-positive key leaves the payload as plain text. A key above 9999 reaches
    // DecryptStr, which refuses it, so such payloads are logged as undecipherable.
    const int key = m_registry.IsiDecryptor(entry).trimmed().toInt(&isNumber);
    if (isNumber && key > 0) {
        // The raw payload bytes are deciphered, not the UTF-8 text read above.
        const std::optional<QString> deciphered = DecryptStr(payload, key, m_keys);
        if (!deciphered) {
            m_errors.note(variable, std::make_exception_ptr(undecipherable(m_registry.RequestList.nameAt(entry))));
            return std::nullopt;
        }
        text = *deciphered;
    }
    // The text handed out here is the deciphered payload, before any member cut or scaling.
    if (plain) *plain = text;

    const QString pair = m_registry.IsiJSONPair(entry).trimmed();
    const QString formula = m_registry.IsiScaling(entry).trimmed();
    if (!pair.startsWith(QLatin1Char('$'))) {
        if (formula.isEmpty()) return text.trimmed();
        const std::optional<QString> v = scaled(variable, text, formula);
        if (!v) return std::nullopt;
        return v->trimmed();
    }

    // Example: "$temp:Room1" gives member "temp" and name "Room1". The name must be a registry
    // variable, and a payload text of exactly "0" stores nothing.
    const qsizetype colon = pair.indexOf(QLatin1Char(':'));
    if (colon < 0) return std::nullopt;
    const QString member = pair.mid(1, colon - 1);
    const QString name = pair.mid(colon + 1);
    if (m_registry.indexOf(name) < 0 || text == QLatin1String("0")) return std::nullopt;
    const JsonMember m = extractJsonMember(text, member);
    if (m.outcome == JsonMember::Outcome::NoObject) {
        produced = false; // a payload without any object is ignored
        return std::nullopt;
    }
    // A payload with an object but no usable member stores nothing, yet still counts as produced.
    if (m.outcome == JsonMember::Outcome::NoValue) return std::nullopt;
    if (formula.isEmpty()) return m.value;
    return scaled(variable, m.value, formula);
}

std::optional<QString> PublishIngest::scaled(const QString& variable, const QString& raw, const QString& formula)
{
    try {
        // Raise makes formula read errors arrive as exceptions, which are caught below. Any other
        // exception passes to the caller.
        return evaluateScaling(m_parser, m_mainDataNew, variable.trimmed(), raw, formula, ScalingParseErrors::Raise);
    } catch (const SubstitutedValueError& e) {
        // The received value breaks the formula: the old value stays. The
        // log line names neither the value nor the formula text, which may
        // hold a deciphered payload.
        m_errors.note(variable, std::make_exception_ptr(AppException(
                                    e.className(), QStringLiteral("a received value breaks the scaling formula; the old value stays"))));
        return std::nullopt;
    } catch (const ELineParserError&) {
        // A scaling formula that cannot be read is the row's fault: logged
        // once for the variable, whose old value stays.
        m_errors.note(variable, std::current_exception());
        return std::nullopt;
    }
}

} // namespace qr::mqtt
