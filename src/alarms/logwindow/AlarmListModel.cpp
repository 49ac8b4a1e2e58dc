/*
 * Serves the alarm log's rows to views. Each column reads one field of the shared compact rows,
 * while the name and value columns look up the row's variable by its ID. Headers give a caption
 * for display or the field name under FieldNameRole. frozenRows builds a second model over the
 * same rows and variables, so an export keeps the rows it was asked for while setRows swaps in a
 * later read.
 */
#include "alarms/logwindow/AlarmListModel.h"

#include "text/NumberFormat.h"

namespace qr {

namespace {
const char* const kFields[] = {"AlarmDate", "AlarmTime", "Milisecond", "AlarmMessage", "ItemName", "AlarmValue",
                               "LowLimit", "HighLimit", "ID", "AlarmFlag"};
// Only eight captions for ten fields: caption() falls back to the field name for ColID and
// ColFlag, so caption(8) gives "ID".
const char* const kCaptions[] = {"Date", "Time", "Milisecond", "Alarm Message", "Tag Name", "Value", "Low", "High"};
} // namespace

QString AlarmListModel::fieldName(int column)
{
    return column >= 0 && column < ColumnCount ? QString::fromLatin1(kFields[column]) : QString();
}

QString AlarmListModel::caption(int column)
{
    return column >= 0 && column < ColID ? QString::fromLatin1(kCaptions[column]) : fieldName(column);
}

void AlarmListModel::setRows(SharedAlarmRows rows, Variables variables)
{
    // The variables are replaced inside the callback given to resetRows, so they change together
    // with the rows they name.
    resetRows(std::move(rows), [&] { m_variables = std::move(variables); });
}

int AlarmListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

const AlarmListModel::Variable* AlarmListModel::variable(int row) const
{
    // After clear() there are no variables: the name column is empty and the value takes the
    // default format.
    if (!m_variables) return nullptr;
    const auto at = m_variables->constFind(m_rows->id(row));
    return at == m_variables->cend() ? nullptr : &*at;
}

QVariant AlarmListModel::data(const QModelIndex& index, int role) const
{
    if (!shows(index)) return {};
    const int row = index.row();
    if (role == Qt::TextAlignmentRole && index.column() == ColValue)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    switch (index.column()) {
    case ColDate: return m_rows->value(row, AlarmLogRows::Date);
    case ColTime: return m_rows->value(row, AlarmLogRows::Time);
    case ColMs: return m_rows->milli(row);
    case ColMessage: return m_rows->message(row);
    case ColName: {
        const Variable* v = variable(row);
        return v ? v->ItemName : QString();
    }
    case ColValue: {
        const Variable* v = variable(row);
        // A variable that is missing or has an empty format gets "#,##0.#0".
        const QString format = v && !v->TagDataFormat.isEmpty() ? v->TagDataFormat : QStringLiteral("#,##0.#0");
        return FormatFloat(format, m_rows->value(row, AlarmLogRows::DataValue).toDouble());
    }
    case ColLow: return m_rows->value(row, AlarmLogRows::LowLimit).toDouble();
    case ColHigh: return m_rows->value(row, AlarmLogRows::HighLimit).toDouble();
    case ColID: return m_rows->id(row);
    case ColFlag: return m_rows->flag(row);
    default: return {};
    }
}

QVariant AlarmListModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || section < 0 || section >= ColumnCount) return {};
    if (role == FieldNameRole) return fieldName(section);
    if (role == Qt::DisplayRole || role == Qt::EditRole) return caption(section);
    return {};
}

std::shared_ptr<QAbstractItemModel> AlarmListModel::frozenRows() const
{
    // The new model holds the current row and variable pointers. A later setRows on this model
    // replaces only this model's pointers.
    return std::make_shared<AlarmListModel>(m_rows, m_variables);
}

} // namespace qr
