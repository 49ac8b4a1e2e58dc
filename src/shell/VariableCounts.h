#pragma once
// How many variables of TagVariable read a device (their source starts with
// "*") or a serial port (their source starts with "COM"): start-up, the
// editor's entry and "Run Quantrove" decide by these whether the companion
// server and the serial port are wanted.
#include <QSqlDatabase>

namespace qr {

int deviceVariableCount(const QSqlDatabase& db);
int serialVariableCount(const QSqlDatabase& db);

} // namespace qr
