#pragma once
// A text from outside (a value, a payload, a cell) as a message or a
// file-log line quotes it: a long one is cut to QuotedTextLength characters
// and a mark that tells how long it was, so one large value never makes a
// line of a hundred kilobytes.
#include <QString>
#include <QStringView>

namespace qr {

constexpr int QuotedTextLength = 200;

QString quotedText(QStringView text);

} // namespace qr
