#pragma once
// The filter of the topic picker's search edit: topics that begin with the
// typed text, matched literally ("%", "_" and quotes are plain characters;
// the text is a bound value). An empty text, or one that begins with "%",
// shows every topic with a name.
#include <QString>
#include <QVariantList>

namespace qr {

struct TopicSearch {
    QString where;       // a condition over MQTTTopics with "?" marks
    QVariantList values; // its values
};

TopicSearch topicSearch(const QString& text);

// The LIKE pattern of a literal prefix, with "\" as the escape character.
QString likePrefixPattern(const QString& prefix);

} // namespace qr
