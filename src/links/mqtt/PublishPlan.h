#pragma once
// What the publish path works out once per topic rather than once per
// message: the trimmed topic and its UTF-8 bytes, whether a payload
// template applies, and the topic's obfuscation entry. A plan is kept while
// the payload-template and obfuscation maps are unchanged.
#include "registry/VariableRegistry.h"

#include <QByteArray>
#include <QHash>
#include <QString>

namespace qr::mqtt {

struct PublishPlan {
    QString topic;          // trimmed
    QByteArray topicUtf8;
    bool templated = false; // a non-empty payload template (FormatList) is set
    int encryptor = -1;     // the topic's EncryptorList entry; -1 none
};

class PublishPlans {
public:
    const PublishPlan& of(const QString& topic, const VariableRegistry& registry);

private:
    const VariableRegistry* m_registry = nullptr;
    quint64 m_formats = 0;
    quint64 m_encryptors = 0;
    QHash<QString, PublishPlan> m_plans; // by the topic as given
};

} // namespace qr::mqtt
