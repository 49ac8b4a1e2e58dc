#pragma once
// What the exports read: a table model whose columns are named fields (a
// query model's record, or the model's header texts), and the grid columns
// that choose, name and align them. Values come out as the texts and typed
// cells the exports write.
#include <QAbstractItemModel>
#include <QString>
#include <QVariant>
#include <vector>

namespace qr {

// Column header role that carries a field name where it differs from the caption.
inline constexpr int FieldNameRole = Qt::UserRole + 41;

// One column of a data grid: its title caption, field, alignment and visibility.
struct GridColumn {
    QString caption;
    QString field;
    Qt::Alignment alignment = Qt::AlignLeft;
    bool visible = true;
};

class ExportDataSet {
public:
    ExportDataSet() = default;
    explicit ExportDataSet(QAbstractItemModel* model) : m_model(model) {}

    QAbstractItemModel* model() const { return m_model; }
    bool exists() const { return m_model != nullptr; }
    // A query model whose query never ran, or ran without result columns, is closed.
    bool isOpen() const;
    // Fetches every row a lazy model still holds back, then counts them.
    int rowCount() const;
    int fieldCount() const;
    QString fieldName(int column) const;
    // The column of a field name (compared ignoring case); -1 when none.
    int fieldIndex(const QString& name) const;
    // Throws "Field 'X' not found" (EDatabaseError) when the field is missing.
    int requireField(const QString& name) const;
    QVariant value(int row, int column) const;
    // A value as the field's text: numbers in the general format, dates and
    // times as date-time texts, Booleans as True/False.
    QString text(int row, int column) const;
    Qt::Alignment fieldAlignment(int column) const;

private:
    QAbstractItemModel* m_model = nullptr;
};

// The columns of a data set, one per field, visible, captions = field names.
std::vector<GridColumn> columnsOf(const ExportDataSet& data);

} // namespace qr

#include <QIdentityProxyModel>

namespace qr {

// Shows a table's typed values as the program's own texts (dates, times,
// numbers), never in the desktop's locale; the values stay typed beneath.
class DisplayTextModel : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override;
    // A value as the program's own text.
    static QString staticText(const QVariant& value);
};

} // namespace qr
