#pragma once
// Date-time texts under the program's fixed settings, whatever the system
// locale: date separator "-", time separator ":", short date "yyyy-mm-dd",
// long date "dd mmm yyyy", short time "hh:mm", long time "hh:mm:ss",
// "AM"/"PM", English month and day names.
#include <QString>
#include <QStringView>

namespace qr {

// Formats a day count with a date-time mask. Specifiers, in any letter case:
//   y, yy       year of the century, two digits; yyy, yyyy: four-digit year
//   m, mm       month (mm: two digits); mmm "Jan"; mmmm "January"
//               m or mm after an h or hh (with only non-letters between)
//               writes the minute instead
//   d, dd       day; ddd "Sun"; dddd "Sunday"; ddddd short date; dddddd long date
//   aaa, aaaa   "Sun", "Sunday"
//   h, hh       hour, 0-23, or 1-12 when the next "a" after it starts
//               am/pm, a/p or ampm; n, nn minute; s, ss second
//   z, zz, zzz  millisecond with at least 1, 2 or 3 digits
//   t, tt       short time, long time
//   c           short date, then a blank and the long time unless the time is
//               exactly midnight
//   am/pm, a/p  "am"/"pm" or "a"/"p" in the letter case written in the mask
//   ampm        "AM" or "PM"
//   /  the date separator "-";  :  the time separator ":"
//   '...' "..." text copied without the quotes; any other character is copied.
// An empty mask works as "c". Throws EConvertError for a day count that names
// no date (NaN, infinities, before year 1 or after year 9999).
QString FormatDateTime(QStringView mask, double dayCount);
inline QString FormatDateTime(const QString& mask, double dayCount)
{
    return FormatDateTime(QStringView(mask), dayCount);
}

// "yyyy-mm-dd hh:mm:ss", the time left out at exactly midnight.
QString DateTimeToStr(double dayCount);
// "yyyy-mm-dd".
QString DateToStr(double dayCount);
// "hh:mm:ss".
QString TimeToStr(double dayCount);

} // namespace qr
