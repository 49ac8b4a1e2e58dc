#pragma once
// The companion database's `items` rows that a variable post or delete
// changes. The changes are planned first, applied in one transaction of
// the companion file, and can be undone after their commit (each changed
// row was read before it was changed), so that a failure of the
// configuration file's commit leaves both files as they were.
#include <QList>
#include <QStringList>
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
    // The variable's one row: the first row of item.topicId named `oldName`
    // (else item.name) takes the item's values, or a row is appended when
    // there is none. Another row of that path named either way goes (the
    // companion would poll it twice); rows under other paths are left alone,
    // since two variables may share a name.
    void planUpsert(const Item& item, const QString& oldName);

    // Begins the transaction and makes the planned changes; throws
    // EDatabaseError (the caller then calls rollback()).
    void apply();
    void commit();   // throws EDatabaseError
    void rollback(); // before commit
    // After commit: puts the changed rows back in one transaction, tried a
    // few times within about a second while another writer holds the file.
    // Returns the rows that could not be put back, each as
    // `TopicID <n>, ItemName "<name>"` (empty when all went back).
    QStringList undo();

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
    QString m_upsertOldName;
    QList<QVariantMap> m_before; // rows as they were before apply()
    QList<QVariantMap> m_inserted; // ID, TopicID and ItemName of each appended row
};

} // namespace qr
