#pragma once
// Text as the user and the box type it: trimming and the conversion of text to integers.

#include <QString>

namespace vodrel {

// The text without leading and trailing blanks and control characters (every character up to
// and including the blank), as the program trims what the box and the user give it.
QString TrimText(const QString& text);

// Text to integer as the program's settings and inputs use it: after leading blanks an
// optional sign and decimal digits in the 32-bit range, or "$", "x" or "0x" and at most eight
// hexadecimal digits; nothing may follow. Anything else, the empty text included, raises
// EConvertError.
int StrToInt(const QString& text);
bool TryStrToInt(const QString& text, int& value);

}  // namespace vodrel
