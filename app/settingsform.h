#pragma once
// What the settings page shows and saves, without its widgets: the fifteen keys of section
// "basicsave" it edits, read from the settings file with empty defaults, the integer test of
// its six numeric fields, and the save into the file and the settings mirror, key by key.

#include <QString>
#include <functional>

#include "core/settings.h"

namespace vodrel {

class IniFile;

// The page's controls as values: a ticked box is true.
struct SettingsForm {
    // Boxes.
    bool disconnect = false;
    bool cidalarm = false;
    bool autodel = false;
    bool runmin = false;
    bool quitpass = false;
    bool autosave = false;
    // Fields, verbatim.
    QString delstart;
    QString delstop;
    QString savestart;
    QString savestop;
    QString savedisk;
    QString minvoc;
    QString maxvoc;
    QString prgtitle;
    QString website;
};

// The fifteen keys as the file holds them, a missing file or key read as the empty text (not
// the start-up defaults); a box is ticked only for the exact text "1".
SettingsForm ReadSettingsForm(const IniFile& file);

// True when the six numeric fields (minvoc, maxvoc, delstop, delstart, savestop, savestart,
// in this order) all convert to integers; the first that does not ends the test.
bool NumericFieldsValid(const SettingsForm& form);

// The key of the first field, in the order of the save, whose text the settings file cannot
// hold as it is: a character GBK lacks (it would be stored as "?") or a line break (the file
// would keep only the text before it). Empty when every field can be stored.
QString FirstUnstorableKey(const SettingsForm& form);

// Writes the fifteen keys in their order: each into the file through `writeFile` (key, text),
// then into the mirror member of the same name. A box is written "1" or "0", a field
// verbatim. A refused write raises out of here: the keys before it stay written in both
// places, that key and the later ones in neither.
using SettingWriter = std::function<void(const QString& key, const QString& text)>;
void WriteSettingsForm(const SettingsForm& form, SettingsMirror& mirror,
                       const SettingWriter& writeFile);

// The key filter of the numeric fields: digits, Backspace and Enter pass; every other
// character is dropped.
bool NumericKeyPasses(QChar c);

}  // namespace vodrel
