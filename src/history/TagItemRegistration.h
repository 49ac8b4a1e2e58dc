#pragma once
// The tagitem rows: one per logged variable (ID = TagVariable.ID), so the
// viewers can name the variables of taglog and alarmlog.
#include "common/HistoryServerSettings.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

namespace qr::history {

// Edits the tagitem row of that ID or appends one: ID and ItemName, and
// Minimum and Maximum when given. Values are bound.
bool WriteTagItem(const QSqlDatabase& history, int id, const QString& itemName, const QVariant& minimum = {},
                  const QVariant& maximum = {});

// Every TagVariable row with DataLogger set gets its tagitem row (ID,
// ItemName, Minimum from MinValue, Maximum from MaxValue) on one history
// connection. When the connection cannot be opened, bannerLine gets the
// banner text and nothing is written. Returns the rows written, -1 on failure.
int RegisterLoggedVariables(const QSqlDatabase& config, const HistoryServerSettings& settings,
                            QString* bannerLine = nullptr);

} // namespace qr::history
