#pragma once
// The records of one REST answer, made once off the main thread and never
// changed after: every field text of every record in one text, each cut by
// its end. Shared by the result table and its readers, it is given to the
// main thread whole and let go of in one piece.
#include <QString>
#include <memory>
#include <vector>

namespace qr::rest {

class ResultRows {
public:
    explicit ResultRows(int fields) : m_fields(fields < 0 ? 0 : fields) {}

    int fieldCount() const { return m_fields; }
    // Counted once writing is finished.
    int recordCount() const { return m_fields > 0 ? int(m_ends.size() / size_t(m_fields)) : m_emptyRecords; }

    // Appends a record; its fields follow with setNext, in field order.
    void startRecord();
    // The next field of the record being written (fields beyond the field
    // count are ignored; fields not written stay empty).
    void setNext(int field, const QString& text);
    // Ends writing: texts not yet given stay empty.
    void finish();

    QString text(int record, int field) const;

private:
    int m_fields;
    int m_emptyRecords = 0;
    int m_written = 0; // fields of the last record written so far
    bool m_inRecord = false;
    QString m_text;
    std::vector<quint32> m_ends; // record-major, the end of each field in m_text
};

using SharedRows = std::shared_ptr<const ResultRows>;

} // namespace qr::rest
