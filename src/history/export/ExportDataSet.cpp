/*
 * Reads a table model as a data set of named fields: names come from a query model's record when
 * the model is one, otherwise from the header's FieldNameRole or its display text, and values are
 * read in the edit role. valueText turns typed values into the program's own texts and is shared
 * by ExportDataSet::text and DisplayTextModel, so an export and a grid show the same text for a
 * value. columnsOf builds one visible grid column per field from those names and header
 * alignments.
 */
#include "history/export/ExportDataSet.h"

#include "common/AppException.h"
#include "text/DateTimeFormat.h"
#include "text/DayCount.h"
#include "text/NumberText.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>

namespace qr {

bool ExportDataSet::isOpen() const
{
    if (!m_model) return false;
    // For a query model the record's column count decides, so a query that returned no result
    // columns is closed; any other model is open once it has a column.
    if (auto* q = qobject_cast<QSqlQueryModel*>(m_model)) return q->record().count() > 0;
    return m_model->columnCount() > 0;
}

int ExportDataSet::rowCount() const
{
    if (!m_model) return 0;
    while (m_model->canFetchMore(QModelIndex())) m_model->fetchMore(QModelIndex());
    // The loop above drains a lazy model that fetches in batches, so the count covers every row
    // and not just the first batch; on a large query this loads all of its rows.
    return m_model->rowCount();
}

int ExportDataSet::fieldCount() const { return m_model ? m_model->columnCount() : 0; }

QString ExportDataSet::fieldName(int column) const
{
    if (!m_model) return {};
    // A query model's names are the query's own, whatever header captions are set on the model.
    if (auto* q = qobject_cast<QSqlQueryModel*>(m_model)) return q->record().fieldName(column);
    // Other models may carry a field name apart from the caption (AlarmLogModel gives "HARI" here
    // while its header shows "Date"); without one, the caption is the name.
    const QVariant named = m_model->headerData(column, Qt::Horizontal, FieldNameRole);
    if (named.isValid()) return named.toString();
    return m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

int ExportDataSet::fieldIndex(const QString& name) const
{
    // The first match wins, so of two names differing only in case the earlier column is returned.
    for (int c = 0; c < fieldCount(); ++c)
        if (fieldName(c).compare(name, Qt::CaseInsensitive) == 0) return c;
    return -1;
}

int ExportDataSet::requireField(const QString& name) const
{
    const int c = fieldIndex(name);
    if (c < 0) throw databaseError(QStringLiteral("Field '%1' not found").arg(name));
    return c;
}

QVariant ExportDataSet::value(int row, int column) const
{
    // EditRole gives the typed value, which text() formats itself; a null model yields an invalid
    // QVariant, which becomes an empty text.
    return m_model ? m_model->data(m_model->index(row, column), Qt::EditRole) : QVariant();
}

namespace {
QString valueText(const QVariant& v)
{
    // A null value, SQL NULL included, becomes an empty text rather than "0" or a date.
    if (v.isNull()) return {};
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: return FloatToStr(v.toDouble());
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDateTime: return DateTimeToStr(toDayCount(v.toDateTime()));
    case QMetaType::QDate: return DateToStr(toDayCount(v.toDate()));
    case QMetaType::QTime: return TimeToStr(toDayCount(QDate(1899, 12, 30), v.toTime()));
    // Every other type, strings and integers among them, uses QVariant's own conversion.
    default: return v.toString();
    }
}
} // namespace

QString ExportDataSet::text(int row, int column) const { return valueText(value(row, column)); }

QString DisplayTextModel::staticText(const QVariant& value) { return valueText(value); }

QVariant DisplayTextModel::data(const QModelIndex& index, int role) const
{
    // Only the display role is rewritten. A string keeps the source's own display text; any other
    // typed value gets valueText, so true shows as "True".
    if (role != Qt::DisplayRole) return QIdentityProxyModel::data(index, role);
    const QVariant v = QIdentityProxyModel::data(index, Qt::EditRole);
    if (v.typeId() == QMetaType::QString) return QIdentityProxyModel::data(index, Qt::DisplayRole);
    return valueText(v);
}

Qt::Alignment ExportDataSet::fieldAlignment(int column) const
{
    const QVariant v = m_model ? m_model->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole) : QVariant();
    // Only the horizontal bits are kept: AlignRight|AlignVCenter gives AlignRight.
    if (v.isValid()) return Qt::Alignment(v.toInt()) & Qt::AlignHorizontal_Mask;
    return Qt::AlignLeft;
}

std::vector<GridColumn> columnsOf(const ExportDataSet& data)
{
    std::vector<GridColumn> out;
    for (int c = 0; c < data.fieldCount(); ++c)
        out.push_back({data.fieldName(c), data.fieldName(c), data.fieldAlignment(c), true});
    return out;
}

} // namespace qr
