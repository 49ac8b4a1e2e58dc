#pragma once
// Turning the answer of a REST grid into the common row text: a JSON array
// of flat objects, one object per grid row, each pair one column. Answers of
// three known services are recognised by fixed key texts and cut into that
// form by text search, not by a JSON parser, so that every answer gives the
// same rows and columns as the grids have always shown.
#include <QString>

namespace qr::rest {

// What the grid's VariablePrefix asks for.
struct PrefixUse {
    enum class Kind { Cells, BodyVariable, ArrayKey };
    Kind kind = Kind::Cells;
    QString name;       // BodyVariable: the variable; ArrayKey: the key
    QString cellPrefix; // prefix of the cell variables
};
PrefixUse readPrefix(const QString& variablePrefix);

// The service shape of an answer, found by its markers in this order.
enum class AnswerShape { InfluxDB, ThingSpeak, Telegram, ArrayKey, Plain };
AnswerShape answerShape(const QString& body, bool hasArrayKey);

// The row text of a changed body (the JsonRowArray text), cleaned of line
// breaks, escaped line breaks and control characters and trimmed. Empty
// when the answer of a known shape holds no data (the grid then keeps what
// it shows). arrayKey is empty unless the prefix names one. A body handed
// over (moved in) is cleaned in its own room: a large answer is not held
// twice, as it arrived and as cleaned.
QString normaliseAnswer(QString body, const QString& arrayKey);

} // namespace qr::rest
