/*
 * Caches one PublishPlan per topic string. The whole cache is rebuilt whenever the registry object
 * changes or the generation of its FormatList or EncryptorList changes.
 */
#include "links/mqtt/PublishPlan.h"

#include "links/mqtt/MqttBytes.h"

namespace qr::mqtt {

namespace {
constexpr qsizetype MaxPlans = 100000; // topics come from the configuration; a bound all the same
}

const PublishPlan& PublishPlans::of(const QString& topic, const VariableRegistry& registry)
{
    // Clearing everything at MaxPlans caps the cache size without evicting single entries.
    if (&registry != m_registry || registry.FormatList.generation() != m_formats
        || registry.EncryptorList.generation() != m_encryptors || m_plans.size() >= MaxPlans) {
        m_plans.clear();
        m_registry = &registry;
        m_formats = registry.FormatList.generation();
        m_encryptors = registry.EncryptorList.generation();
    }
    auto it = m_plans.constFind(topic);
    if (it != m_plans.cend()) return *it;
    PublishPlan p;
    p.topic = topic.trimmed();
    p.topicUtf8 = utf8Field(p.topic);
    const int f = registry.FormatList.indexOfName(p.topic);
    p.templated = f >= 0 && !registry.FormatList.valueAt(f).isEmpty();
    p.encryptor = registry.EncryptorList.indexOfName(p.topic);
    // The returned reference points into the hash, which a later insert or clear may move, so it
    // is not kept past the next call.
    return *m_plans.insert(topic, std::move(p));
}

} // namespace qr::mqtt
