#pragma once
// The functions every formula parser knows: "strcat", "strlen", "strins",
// "strdel", "strpos", "random" and "abs".
namespace qr {

class TLineParser;

// Registers the built-in functions, in their registration order.
void registerBuiltinFunctions(TLineParser& parser);

} // namespace qr
