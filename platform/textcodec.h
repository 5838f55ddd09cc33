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

}  // namespace vodrel
