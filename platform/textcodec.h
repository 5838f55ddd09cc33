#pragma once
// GBK (code page 936) text, the form of the settings file and of the box's 8-bit texts.

#include <QByteArray>
#include <QString>

namespace vodrel {

QByteArray ToGbk(const QString& text);
QString FromGbk(const QByteArray& bytes);
// True when GBK holds every character of `text`, so that it comes back from its GBK form
// unchanged (no character turned into "?").
bool FitsGbk(const QString& text);
// The longest start of `text` whose GBK form fits in `maxBytes`, never splitting a character.
QString CutToGbkBytes(const QString& text, int maxBytes);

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
