#pragma once
// The device paths (companion `topics` rows): the defaults of a new path,
// storing one, and deleting one together with its `items` rows.
#include <QList>
#include <QString>
#include <QVariantMap>

namespace qr {

using PathRow = QVariantMap;

class DevicePaths {
public:
    // path: "TALVO.mdb"
    explicit DevicePaths(QString path) : m_path(std::move(path)) {}

    // A new path: 127.0.0.1:502, unit 1, Standard Modbus, 1000 ms polling,
    // 30 ms between polls, 2000 ms reply time-out, 2 retries, 5000 ms
    // connection time-out, little-endian.
    static PathRow newRecord();

    QList<PathRow> list() const; // every path, by TopicID
    PathRow load(int topicId) const;
    // Inserts (no TopicID) or updates the path; returns its TopicID. Throws
    // EDatabaseError, with nothing written for a path without its name.
    int post(PathRow& row);
    // Deletes the path and its items in one transaction. Throws EDatabaseError.
    void remove(int topicId);

private:
    QString m_path;
};

} // namespace qr
