#pragma once
// The result table of a REST grid ("ArayTable" + ID): an in-memory table of
// text fields. Its fields are defined by the first answer and stay until the
// table is made again; every changed answer empties and refills its records.
// While its controls are disabled, viewers are told nothing; enabling them
// tells them once.
#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

namespace qr::rest {

class ResultTable : public QObject {
    Q_OBJECT
public:
    explicit ResultTable(QObject* parent = nullptr) : QObject(parent) {}

    void defineField(const QString& name) { m_fields << name; }
    int fieldCount() const { return int(m_fields.size()); }
    const QStringList& fields() const { return m_fields; }

    int recordCount() const { return m_records; }
    void empty();
    void reserve(int records) { m_cells.reserve(size_t(records) * size_t(fieldCount())); }
    // Appends an empty record and returns its index (from 0).
    int append();
    // Stores field n of record r; a field that does not exist is ignored.
    void setText(int r, int n, QString text);
    const QString& text(int r, int n) const;

    // The record the viewers stand on, from 1 (0: none).
    int recordNumber() const { return m_recordNumber; }
    void setRecordNumber(int n) { m_recordNumber = n; }

    void disableControls() { ++m_disabled; }
    void enableControls();

signals:
    void changed();

private:
    QStringList m_fields;
    std::vector<QString> m_cells; // record-major
    int m_records = 0;
    int m_recordNumber = 0;
    int m_disabled = 0;
};

} // namespace qr::rest
