#pragma once
// The result table of a REST grid ("ArayTable" + ID): an in-memory table of
// text fields. Its fields are defined by the first answer and stay until the
// table is made again; every changed answer replaces its records at once
// with the records read off the main thread. While its controls are
// disabled, viewers are told nothing; enabling them tells them once.
#include "links/rest/ResultRows.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace qr::rest {

class ResultTable : public QObject {
    Q_OBJECT
public:
    explicit ResultTable(QObject* parent = nullptr) : QObject(parent) {}

    void defineField(const QString& name) { m_fields << name; }
    int fieldCount() const { return int(m_fields.size()); }
    const QStringList& fields() const { return m_fields; }

    int recordCount() const { return m_rows ? m_rows->recordCount() : 0; }
    // Takes the records of an answer in place of those it holds, which are
    // given back (a field the table does not define reads empty).
    SharedRows setRows(SharedRows rows) { return std::exchange(m_rows, std::move(rows)); }
    // The records as they stand (never changed after; null when none).
    const SharedRows& rows() const { return m_rows; }
    // Field n of record r (from 0); empty for one that does not exist.
    QString text(int r, int n) const { return n < fieldCount() && m_rows ? m_rows->text(r, n) : QString(); }

    // The record the viewers stand on, from 1 (0: none).
    int recordNumber() const { return m_recordNumber; }
    void setRecordNumber(int n) { m_recordNumber = n; }

    void disableControls() { ++m_disabled; }
    void enableControls();

signals:
    void changed();

private:
    QStringList m_fields;
    SharedRows m_rows;
    int m_recordNumber = 0;
    int m_disabled = 0;
};

} // namespace qr::rest
