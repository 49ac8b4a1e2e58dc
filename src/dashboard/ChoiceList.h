#pragma once
// Choice lists: a DefaultData text such as [ON:OFF] turns an item into a combo
// box (and a bound label into a list box). The same split serves both.
#include <QString>
#include <QStringList>

class QComboBox;
class QListWidget;

namespace qr {

// True when the text contains "[" and its first "]" is its last character.
bool isChoiceList(const QString& text);

// The items of a choice text: the body from the second character up to the
// first "]", split at ":"; every double quote removed; only the last item is
// trimmed. A text without "]" gives no items.
QStringList splitChoiceText(const QString& text);

// Replace the widget's items by the items of the text and select the first.
void FillItem(const QString& choiceText, QComboBox* combo);
void FillList(const QString& choiceText, QListWidget* list);

} // namespace qr
