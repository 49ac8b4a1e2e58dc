#include "registry/VariableRowText.h"

#include "common/ValueKind.h"

namespace qr {

int formulaKindOf(const QString& dataDisplay)
{
    const auto& texts = valueKindTexts();
    for (int i = 0; i < ValueKindCount; ++i)
        if (texts[size_t(i)].compare(dataDisplay, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

bool scalesByOwnName(const QString& notes, const QString& defaultData)
{
    // an empty name is in every text: it names nothing
    return !notes.isEmpty() && defaultData.contains(notes);
}

} // namespace qr
