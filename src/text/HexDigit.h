#pragma once
// The value of one hexadecimal digit (either letter case), -1 for any other
// character.
namespace qr {

constexpr int hexDigitValue(char16_t u)
{
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

} // namespace qr
