#pragma once
// Topic filters as MQTT 3.1.1 defines them: levels split at "/", "+" matches
// exactly one level, "#" (only as the last level) matches the rest including
// the parent level, anything else matches its level exactly. A filter that
// begins with a wildcard does not match a topic beginning with "$".
#include <QStringView>

namespace qr::broker {

// Not empty, "#" only as a whole last level, "+" only as a whole level.
bool validTopicFilter(QStringView filter);

// True when the (valid) filter matches the topic name; letter case counts.
bool topicMatches(QStringView filter, QStringView topic);

} // namespace qr::broker
