#include "platform/ColumnTitles.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QPointer>
#include <QRegularExpression>
#include <QStyle>
#include <QTableView>

#include <algorithm>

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

// Titles that wrap at their spaces. The width a title asks for is that of
// its best split onto two lines; its height follows the column's width now.
class WrappingHeader : public QHeaderView {
public:
    explicit WrappingHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
    {
        setTextElideMode(Qt::ElideNone); // a title wraps, it is never cut short
        setDefaultAlignment(Qt::Alignment(int(Qt::AlignCenter) | int(Qt::TextWordWrap)));
        // the lines a title needs change with its column's width
        connect(this, &QHeaderView::sectionResized, this, [this] { updateGeometry(); });
    }

    QSize sizeHint() const override
    {
        QSize size = QHeaderView::sizeHint();
        for (int i = 0; i < count(); ++i)
            if (!isSectionHidden(i)) size.setHeight(std::max(size.height(), sectionSizeFromContents(i).height()));
        return size;
    }

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override
    {
        QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
        const QString title = model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
        if (title.isEmpty()) return size;
        const QFontMetrics metrics = fontMetrics();
        const int oneLine = metrics.horizontalAdvance(title);
        const int frame = std::max(0, size.width() - oneLine); // margins and sort arrow around the text
        size.setWidth(frame + twoLineWidth(title, metrics));
        const int room = std::max(1, sectionSize(logicalIndex) - frame);
        const int lines = metrics.boundingRect(QRect(0, 0, room, 1 << 20), Qt::AlignCenter | Qt::TextWordWrap, title).height();
        size.setHeight(std::max(size.height(), size.height() - metrics.height() + lines));
        return size;
    }

private:
    // The narrowest width at which title takes at most two lines.
    static int twoLineWidth(const QString& title, const QFontMetrics& metrics)
    {
        int best = metrics.horizontalAdvance(title);
        static const QRegularExpression space(QStringLiteral("\\s+"));
        for (auto it = space.globalMatch(title); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const int first = metrics.horizontalAdvance(title.left(m.capturedStart()));
            const int second = metrics.horizontalAdvance(title.mid(m.capturedEnd()));
            best = std::min(best, std::max(first, second));
        }
        return best;
    }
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

void wrapColumnTitles(QTableView* view)
{
    QHeaderView* old = view->horizontalHeader();
    auto* header = new WrappingHeader(view);
    header->setStretchLastSection(old->stretchLastSection());
    header->setMinimumSectionSize(old->minimumSectionSize());
    header->setDefaultSectionSize(old->defaultSectionSize());
    header->setSectionsClickable(old->sectionsClickable());
    header->setHighlightSections(old->highlightSections());
    view->setHorizontalHeader(header); // the old one goes, and its keeper with it
    keepColumnTitlesWhole(header);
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
