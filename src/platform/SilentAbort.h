#pragma once
// The user chose to stay where they were (a question answered "Cancel"):
// the action under way stops where it is, and the exception guard shows and
// logs nothing for it.
#include "common/AppException.h"

namespace qr {

inline const QString AbortClassName = QStringLiteral("EAbort");
inline AppException abortSilently() { return {AbortClassName, QStringLiteral("Operation aborted")}; }

} // namespace qr
