#pragma once
// Short texts that live about as long as one another (the names of a grid's
// cell variables, the values of one answer's cells), made one after another
// in blocks they share instead of each in an allocation of its own. A text
// of ten letters on its own costs 48 bytes of the heap; in a block, the 22
// of its letters and its end. A block goes once the last text made in it
// goes; a text that is changed gets its own room as any shared text does.
#include <QString>
#include <QStringView>

namespace qr::rest {

class TextBlocks {
public:
    // A text equal to `text`, in the current block when it fits there.
    QString make(QStringView text);

private:
    QString m_block; // holds the current block; its own size stays 0
    qsizetype m_used = 0;
};

} // namespace qr::rest
