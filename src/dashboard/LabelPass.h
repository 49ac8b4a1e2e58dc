#pragma once
// The label pass of a dashboard build (TagLabel rows of the panel).
namespace qr {

class BuildContext;

// Property of a text label that sizes itself to its caption.
inline constexpr char AutoSizeProperty[] = "AutoSize";

// Counts the panel's labels, builds a text label per row and appends a
// binding record for each label bound with "@=" to a variable.
void LabelPass(BuildContext& ctx);

} // namespace qr
