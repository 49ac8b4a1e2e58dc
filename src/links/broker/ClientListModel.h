#pragma once
// ClientList: the rows of the broker's connections as the "Broker" page's
// list view shows them. The model keeps a copy of the rows and takes a new
// one when refresh() runs (a few times a second), so the view never reads
// the sessions while packets are being handled and a busy broker does not
// repaint on every packet.
#include "links/broker/BrokerSession.h"

#include <QAbstractTableModel>
#include <vector>

namespace qr::broker {

class ClientListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        Caption,
        Port,
        MessageType,
        ClientName,
        UserName,
        WillTopics,
        WillMessage,
        WillQoS,
        WillRetain,
        Recv,
        KeepAlive,
        TimeConnected,
        Publisher,
        ColumnCount
    };

    using QAbstractTableModel::QAbstractTableModel;

    // rows: the ClientList rows in connection order; pending: the bytes
    // received and not framed yet, per row.
    void refresh(const std::vector<ClientRow>& rows, const std::vector<int>& pending);

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : ColumnCount; }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The text of one cell, as the view shows it.
    QString text(int row, int column) const;

private:
    std::vector<std::vector<QString>> m_rows;
};

} // namespace qr::broker
