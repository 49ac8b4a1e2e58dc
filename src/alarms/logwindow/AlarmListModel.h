#pragma once
// The alarm log window's list (MyAlarmLog): the rows of the last read of the
// day's alarms, with the variable's name and the value in the variable's
// format as they were when the rows came. It holds the read's compact rows
// and a copy of the names, not an item per cell, and takes a new read's rows
// in one reset; an export writes the rows shown when it was asked for, read
// on the export's worker without copying them on the main thread.
#include "history/AlarmLogRows.h"
#include "history/SharedRowsModel.h"

#include <QHash>

namespace qr {

class AlarmListModel : public SharedRowsModel<AlarmLogRows> {
public:
    enum Column { ColDate, ColTime, ColMs, ColMessage, ColName, ColValue, ColLow, ColHigh, ColID, ColFlag, ColumnCount };
    // Fields of the columns, and the captions of those the grid shows (up to ColID).
    static QString fieldName(int column);
    static QString caption(int column);

    struct Variable {
        QString ItemName;
        QString TagDataFormat;
    };
    using Variables = std::shared_ptr<const QHash<int, Variable>>;

    explicit AlarmListModel(QObject* parent = nullptr) : SharedRowsModel(parent) {}
    AlarmListModel(SharedAlarmRows rows, Variables variables)
        : SharedRowsModel(std::move(rows)), m_variables(std::move(variables))
    {
    }

    // Shows these rows, named by these variables, in place of those shown.
    void setRows(SharedAlarmRows rows, Variables variables);
    void clear() { setRows(nullptr, nullptr); }

    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    std::shared_ptr<QAbstractItemModel> frozenRows() const override;

private:
    const Variable* variable(int row) const;
    Variables m_variables;
};

} // namespace qr
