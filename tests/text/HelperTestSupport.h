#pragma once
// Printing and exception checks shared by the helper tests.
#include "common/AppException.h"

#include <QString>
#include <gtest/gtest.h>
#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace qr::test {

// Runs `call` and returns the class name of the AppException it throws
// ("" when it throws nothing).
template <typename F>
QString thrownClass(F&& call)
{
    try {
        call();
    } catch (const AppException& e) {
        return e.className();
    }
    return {};
}

} // namespace qr::test
