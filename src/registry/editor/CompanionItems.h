#pragma once
// The companion database's `items` rows that a variable post or delete
// changes. The changes are planned first, applied in one transaction of
// the companion file, and can be undone after their commit (each changed
// row was read before it was changed), so that a failure of the
// configuration file's commit leaves both files as they were.
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace qr {

class CompanionItems {
public:
    struct Item {
        int topicId = 0;
        QString name;
        int functionCode = 0;
        int address = 0;
        QString dataType;
        std::optional<int> length; // none: the row keeps its ModBusLength
    };

    // path: "TALVO.mdb"; empty = no companion database (nothing to do).
    explicit CompanionItems(QString path);
    ~CompanionItems();
    CompanionItems(const CompanionItems&) = delete;
    CompanionItems& operator=(const CompanionItems&) = delete;

    // SlaveDeviceType of the path; none when there is no such path (or no
    // companion database). Throws EDatabaseError when the file cannot be opened.
    std::optional<QString> pathType(int topicId);

    // The rows of that path and name go.
    void planDelete(int topicId, const QString& name);
    // The row of item.topicId keyed by `keyName` takes the item's values
    // (when `lookup`; else, or when there is none, a row is appended).
    void planUpsert(const Item& item, const QString& keyName, bool lookup);

    // Begins the transaction and makes the planned changes; throws
    // EDatabaseError (the caller then calls rollback()).
    void apply();
    void commit();   // throws EDatabaseError
    void rollback(); // before commit
    void undo();     // after commit: puts the changed rows back

private:
    QSqlDatabase open();
    void close();

    struct Delete {
        int topicId;
        QString name;
    };
    QString m_path;
    QString m_connection;
    bool m_open = false;
    bool m_inTransaction = false;
    QList<Delete> m_deletes;
    std::optional<Item> m_upsert;
    QString m_upsertKey;
    bool m_upsertLookup = false;
    QList<QVariantMap> m_before; // rows as they were before apply()
    QList<qint64> m_inserted;
};

} // namespace qr
