/*
 * Holds the broker's client rows as display strings for a table view. refresh rebuilds the whole
 * table from ClientRow snapshots. It resets the model when the row count changes and otherwise
 * signals only the rows whose text differs. data and headerData answer the display role only.
 */
#include "links/broker/ClientListModel.h"

#include "text/DateTimeFormat.h"

namespace qr::broker {

namespace {

// The -1 that ClientRow uses for an empty column shows as a blank cell, while 0 shows as "0".
QString number(int v) { return v < 0 ? QString() : QString::number(v); }

std::vector<QString> cells(const ClientRow& r, int pending)
{
    std::vector<QString> c(ClientListModel::ColumnCount);
    c[ClientListModel::Caption] = r.caption;
    c[ClientListModel::Port] = QString::number(r.port);
    c[ClientListModel::MessageType] = number(r.messageType);
    c[ClientListModel::ClientName] = r.clientName;
    c[ClientListModel::UserName] = r.userName;
    c[ClientListModel::WillTopics] = r.willTopic;
    c[ClientListModel::WillMessage] = r.willMessage;
    c[ClientListModel::WillQoS] = number(r.willQos);
    c[ClientListModel::WillRetain] = number(r.willRetain);
    // Only a positive count is shown; zero, or a row with no pending entry, leaves the cell blank.
    c[ClientListModel::Recv] = pending > 0 ? QString::number(pending) : QString();
    c[ClientListModel::KeepAlive] = number(r.keepAlive);
    c[ClientListModel::TimeConnected] = FormatDateTime(QStringLiteral("yy-mm-dd hh:nn:ss"), r.timeConnected);
    c[ClientListModel::Publisher] = number(r.publisher);
    return c;
}

} // namespace

void ClientListModel::refresh(const std::vector<ClientRow>& rows, const std::vector<int>& pending)
{
    std::vector<std::vector<QString>> next;
    next.reserve(rows.size());
    // When pending is shorter than rows, the rows without an entry count 0.
    for (size_t i = 0; i < rows.size(); ++i) next.push_back(cells(rows[i], i < pending.size() ? pending[i] : 0));
    // A different row count resets the whole model, because existing rows may have shifted; with
    // the same count, rows are compared cell by cell.
    if (next.size() != m_rows.size()) {
        beginResetModel();
        m_rows = std::move(next);
        endResetModel();
        return;
    }
    for (size_t i = 0; i < next.size(); ++i) {
        if (next[i] == m_rows[i]) continue;
        m_rows[i] = std::move(next[i]);
        // One signal per changed row, covering all of its columns.
        emit dataChanged(index(int(i), 0), index(int(i), ColumnCount - 1));
    }
}

QString ClientListModel::text(int row, int column) const
{
    // An index out of range yields an empty string instead of reading past the table.
    if (row < 0 || row >= int(m_rows.size()) || column < 0 || column >= ColumnCount) return {};
    return m_rows[size_t(row)][size_t(column)];
}

QVariant ClientListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole) return {};
    return text(index.row(), index.column());
}

QVariant ClientListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const names[ColumnCount] = {"Client",      "Port",       "Message Type", "Client Name", "User Name",
                                                   "Will Topics", "Will Message", "Will QoS",   "Will Retain", "Recv",
                                                   "Keep Alive",  "Time Connected", "Publisher"};
    // The names are listed in Column order, so the section number picks its header directly.
    if (section < 0 || section >= ColumnCount) return {};
    return QString::fromLatin1(names[section]);
}

} // namespace qr::broker
