/*
 * Widens each visible section of a header that is narrower than its size hint, once at once and
 * again whenever the section count or the model's header data change; sections already wider keep
 * their width.
 */
#include "editor/ColumnTitles.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QPointer>

namespace qr {

namespace {

void widenToTitles(QHeaderView* header)
{
    for (int i = 0; i < header->count(); ++i) {
        if (header->isSectionHidden(i)) continue;
        const int need = header->sectionSizeHint(i);
        if (header->sectionSize(i) < need) header->resizeSection(i, need);
    }
}

} // namespace

void keepColumnTitlesWhole(QHeaderView* header)
{
    // The lambda holds a QPointer, so a signal that arrives after the header is gone does nothing.
    const QPointer<QHeaderView> h = header;
    const auto widen = [h] {
        if (h) widenToTitles(h);
    };
    QObject::connect(header, &QHeaderView::sectionCountChanged, header, widen);
    if (QAbstractItemModel* model = header->model())
        QObject::connect(model, &QAbstractItemModel::headerDataChanged, header, widen);
    widen();
}

} // namespace qr
