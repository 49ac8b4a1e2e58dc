#include "editor/EditorPage.h"
