#pragma once
// Runs one statement with its values bound (never pasted into the text) and
// returns the active query. A failure throws EDatabaseError with the
// database's message, after `context` when one is given.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariantList>

namespace qr {

QSqlQuery execSql(const QSqlDatabase& db, const QString& sql, const QVariantList& values = {},
                  const QString& context = {});

// Runs a statement already prepared and bound, throwing as execSql does.
void execPrepared(QSqlQuery& q, const QString& context = {});

// The number a counting statement answers (its first row's first column); 0
// without a row. A failure throws as execSql does.
int countOf(const QSqlDatabase& db, const QString& sql, const QVariantList& values = {});

} // namespace qr
