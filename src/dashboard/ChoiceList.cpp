/*
 * Tests and splits choice texts; both fill functions clear the widget, add the split items and
 * select the first, with the widget's signals blocked meanwhile.
 */
#include "dashboard/ChoiceList.h"

#include <QComboBox>
#include <QListWidget>

namespace qr {

bool isChoiceList(const QString& text)
{
    const int close = text.indexOf(u']');
    // For [ON:OFF] the first ] is at 7 of 8 characters, so true; for [A]B] it is at 2 of 5, so
    // false.
    return text.contains(u'[') && close >= 0 && close == text.size() - 1;
}

QStringList splitChoiceText(const QString& text)
{
    QStringList items;
    const int close = text.indexOf(u']');
    if (close < 0) return items;
    QString body = text.mid(1, close - 1);
    while (!body.isEmpty()) {
        const int colon = body.indexOf(u':');
        // A colon at position 0 counts as no colon: a remaining body :B becomes one last item, :B
        // whole.
        const QString head = colon > 0 ? body.left(colon) : QString();
        QString item;
        if (!head.isEmpty()) {
            item = head;
            body = body.mid(colon + 1);
        } else {
            item = body.trimmed();
            body.clear();
        }
        item.remove(u'"');
        items.append(item);
    }
    return items;
}

void FillItem(const QString& choiceText, QComboBox* combo)
{
    const QSignalBlocker quiet(combo); // filling is no operator choice
    combo->clear();
    combo->addItems(splitChoiceText(choiceText));
    combo->setCurrentIndex(0);
}

void FillList(const QString& choiceText, QListWidget* list)
{
    const QSignalBlocker quiet(list);
    list->clear();
    list->addItems(splitChoiceText(choiceText));
    list->setCurrentRow(0);
}

} // namespace qr
