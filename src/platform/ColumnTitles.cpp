#include "platform/ColumnTitles.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QPointer>
#include <QStyle>
#include <QTableView>

namespace qr {

namespace {

const QString KeeperName = QStringLiteral("columnTitleKeeper");

// Watches one header; a child of it, so it goes with the header.
class TitleKeeper : public QObject {
public:
    explicit TitleKeeper(QHeaderView* header) : QObject(header), m_header(header)
    {
        setObjectName(KeeperName);
        connect(header, &QHeaderView::sectionCountChanged, this, [this] { columnsChanged(); });
        columnsChanged();
    }

private:
    void columnsChanged()
    {
        followModel();
        for (int i = 0; i < m_header->count(); ++i) {
            if (m_header->isSectionHidden(i)) continue;
            const int need = m_header->sectionSizeHint(i);
            if (m_header->sectionSize(i) < need) m_header->resizeSection(i, need);
        }
    }

    // The titles, and a reset of the model shown: a view may be given its
    // model after the header was set up, or another one later.
    void followModel()
    {
        QAbstractItemModel* model = m_header->model();
        if (model == m_model) return;
        if (m_model) disconnect(m_model, nullptr, this, nullptr);
        m_model = model;
        if (!model) return;
        connect(model, &QAbstractItemModel::headerDataChanged, this, [this] { columnsChanged(); });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { columnsChanged(); });
    }

    QHeaderView* m_header;
    QPointer<QAbstractItemModel> m_model;
};

// Hidden on purpose (every widget counts as hidden until its window shows).
bool hiddenByItself(const QWidget* w)
{
    return w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide);
}

} // namespace

void keepColumnTitlesWhole(QHeaderView* header)
{
    if (!header || header->findChild<QObject*>(KeeperName, Qt::FindDirectChildrenOnly)) return;
    new TitleKeeper(header);
}

void keepColumnTitlesWholeIn(QWidget* root)
{
    for (QHeaderView* header : root->findChildren<QHeaderView*>())
        if (header->orientation() == Qt::Horizontal && !hiddenByItself(header)) keepColumnTitlesWhole(header);
}

void fitWidthToColumns(QTableView* view)
{
    const QHeaderView* vertical = view->verticalHeader();
    const int rowTitles = vertical->isHidden() ? 0 : vertical->sizeHint().width();
    view->setMinimumWidth(view->horizontalHeader()->length() + rowTitles + 2 * view->frameWidth() +
                          view->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
}

} // namespace qr
