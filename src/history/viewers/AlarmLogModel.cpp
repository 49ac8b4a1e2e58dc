/*
 * Presents alarm log rows as a table with fixed columns. The header gives captions for display and
 * field names under FieldNameRole, so an export names fields apart from what the grid shows. Cells
 * come from m_rows, and each row's colours from its alarm flag. frozenRows builds a second model
 * on the same m_rows for an export.
 */
#include "history/viewers/AlarmLogModel.h"

#include <QBrush>
#include <QColor>
#include <QStringList>

namespace qr::viewers {

namespace {
const QStringList& fieldNames()
{
    // Indexed by section in headerData: the order must stay in step with captions and FieldCount.
    static const QStringList f{"HARI", "JAM", "AlarmMessage", "DataValue", "LowLimit", "HighLimit", "AlarmFlag"};
    return f;
}
const QStringList& captions()
{
    static const QStringList c{"Date", "Time", "Message", "Data Log", "Low Limit", "High Limit", "AlarmFlag"};
    return c;
}
} // namespace

int AlarmLogModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : AlarmLogRows::FieldCount;
}

QVariant AlarmLogModel::data(const QModelIndex& index, int role) const
{
    if (!shows(index)) return {};
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return m_rows->value(row, index.column());
    case Qt::BackgroundRole:
    case Qt::ForegroundRole: {
        // row colours by the alarm flag
        const int flag = m_rows->flag(row);
        // Flag 1 gives yellow, 2 red, 0 green with red text when the message is "Acknowledged";
        // any other flag keeps white on black. Both roles work out both colours and return one.
        QColor back = Qt::white, text = Qt::black;
        if (flag == 1) back = Qt::yellow;
        else if (flag == 2) back = Qt::red;
        else if (flag == 0) {
            back = QColor(0, 255, 0);
            if (m_rows->message(row) == QLatin1String("Acknowledged")) text = Qt::red;
        }
        return QBrush(role == Qt::BackgroundRole ? back : text);
    }
    default: return {};
    }
}

QVariant AlarmLogModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || section < 0 || section >= AlarmLogRows::FieldCount) return {};
    // Checked first, so ExportDataSet::fieldName reads "HARI" while the header shows "Date".
    if (role == FieldNameRole) return fieldNames().at(section);
    if (role == Qt::DisplayRole || role == Qt::EditRole) return captions().at(section);
    return {};
}

// The new model is built from the same m_rows and is what an export reads instead of this grid
// model.
std::shared_ptr<QAbstractItemModel> AlarmLogModel::frozenRows() const { return std::make_shared<AlarmLogModel>(m_rows); }

} // namespace qr::viewers
