#pragma once
// The editor's ways into the rest of the running program: the variable
// picker and variable editor (with its MQTT client page and topic picker)
// opened from the item page, and the companion database.
namespace qr {

class Shell;
struct EditorContext;

void wireEditorHooks(Shell& shell, EditorContext& context);

} // namespace qr
