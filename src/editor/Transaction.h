#pragma once
// Editor commands that write several rows (or one row in two posts) run in
// one transaction: committed when the work returns, rolled back when it
// throws, so a failed command leaves the configuration as it was.
#include "common/AppException.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <type_traits>

namespace qr {

template <class F>
auto inTransaction(const QSqlDatabase& db, F&& work)
{
    QSqlDatabase d = db;
    if (!d.transaction()) throw databaseError(d.lastError().text());
    try {
        if constexpr (std::is_void_v<decltype(work())>) {
            work();
            if (!d.commit()) throw databaseError(d.lastError().text());
        } else {
            auto result = work();
            if (!d.commit()) throw databaseError(d.lastError().text());
            return result;
        }
    } catch (...) {
        d.rollback();
        throw;
    }
}

} // namespace qr
