#pragma once
// The editor's pages, each made by the subsystem that owns its tables.
#include "editor/EditorPages.h"

namespace qr {
std::vector<EditorPageMaker> editorPageMakers();
} // namespace qr
