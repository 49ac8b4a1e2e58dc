#pragma once
// The server's view of the companion database "TALVO.mdb": the device paths,
// the items that name their registers, and an item's write mailbox. The
// program writes the file too, so it runs in WAL mode with a busy time-out
// and the server notices the program's commits through the data version.
#include "korvane/TopicConfig.h"

#include <QString>

#include <optional>
#include <vector>

namespace qr::korvane {

struct ItemRow {
    int id = 0;
    int topicId = 0;
    QString name;
    int functionCode = 0;
    int address = 0;
    int length = 0;
    QString dataType;
    QString content;
};

class CompanionStore {
public:
    explicit CompanionStore(QString path);
    ~CompanionStore();
    CompanionStore(const CompanionStore&) = delete;
    CompanionStore& operator=(const CompanionStore&) = delete;

    // Each throws qr::AppException (EDatabaseError) with a clear message.
    void open();
    std::vector<TopicConfig> topics();
    std::vector<ItemRow> items();
    std::optional<ItemRow> item(int id);

    // True once after another connection committed a change.
    bool changed();
    const QString& path() const { return m_path; }

private:
    QString m_path;
    QString m_connection;
    qint64 m_dataVersion = -1;
};

} // namespace qr::korvane
