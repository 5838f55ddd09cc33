/*
 * Maps the settings page's fifteen values to keys of the settings section through one table,
 * kSaveOrder, whose order drives the read, the storability check and the save alike. Each entry
 * pairs a key with a SettingsForm member, bool or text, and the SettingsMirror member that
 * receives the saved text. Reading turns a box's text into a tick through IsOn. Saving writes each
 * key's text to the file, then to the mirror.
 */
#include "app/settingsform.h"

#include <variant>

#include "platform/inifile.h"
#include "platform/textcodec.h"
#include "platform/textparse.h"

namespace vodrel {

namespace {

using FormValue = std::variant<bool SettingsForm::*, QString SettingsForm::*>;

// The variant's alternative tells a box (bool member) from a field (QString member). The mirror
// member is always text, since the mirror keeps what the file was given.
struct KeyBinding {
    const char* key;
    FormValue value;
    QString SettingsMirror::*member;
};

// In the order the save writes them.
const KeyBinding kSaveOrder[] = {
    {"runmin", &SettingsForm::runmin, &SettingsMirror::runmin},
    {"quitpass", &SettingsForm::quitpass, &SettingsMirror::quitpass},
    {"disconnect", &SettingsForm::disconnect, &SettingsMirror::disconnect},
    {"cidalarm", &SettingsForm::cidalarm, &SettingsMirror::cidalarm},
    {"autodel", &SettingsForm::autodel, &SettingsMirror::autodel},
    {"autosave", &SettingsForm::autosave, &SettingsMirror::autosave},
    {"prgtitle", &SettingsForm::prgtitle, &SettingsMirror::prgtitle},
    {"website", &SettingsForm::website, &SettingsMirror::website},
    {"delstart", &SettingsForm::delstart, &SettingsMirror::delstart},
    {"delstop", &SettingsForm::delstop, &SettingsMirror::delstop},
    {"savestart", &SettingsForm::savestart, &SettingsMirror::savestart},
    {"savestop", &SettingsForm::savestop, &SettingsMirror::savestop},
    {"savedisk", &SettingsForm::savedisk, &SettingsMirror::savedisk},
    {"minvoc", &SettingsForm::minvoc, &SettingsMirror::minvoc},
    {"maxvoc", &SettingsForm::maxvoc, &SettingsMirror::maxvoc},
};

// A ticked box gives "1", an unticked one "0", and a field gives its text unchanged.
QString TextOf(const SettingsForm& form, const FormValue& value) {
    if (const auto* box = std::get_if<bool SettingsForm::*>(&value))
        return form.*(*box) ? QStringLiteral("1") : QStringLiteral("0");
    return form.*std::get<QString SettingsForm::*>(value);
}

}  // namespace

SettingsForm ReadSettingsForm(const IniFile& file) {
    SettingsForm form;
    for (const KeyBinding& b : kSaveOrder) {
        const QString text = file.ReadString(kSettingsSection, QLatin1String(b.key), QString());
        if (const auto* box = std::get_if<bool SettingsForm::*>(&b.value))
            form.*(*box) = IsOn(text);
        else
            form.*std::get<QString SettingsForm::*>(b.value) = text;
    }
    return form;
}

// Scratch only: the converted numbers are discarded, only success counts.
bool NumericFieldsValid(const SettingsForm& form) {
    int value = 0;
    for (const QString* field : {&form.minvoc, &form.maxvoc, &form.delstop, &form.delstart,
                                 &form.savestop, &form.savestart}) {
        if (!TryStrToInt(*field, value))
            return false;
    }
    return true;
}

// Example: with prgtitle "a\nb" and every earlier field storable, the six boxes pass as "0" or
// "1", so the result is "prgtitle".
QString FirstUnstorableKey(const SettingsForm& form) {
    for (const KeyBinding& b : kSaveOrder) {
        const QString text = TextOf(form, b.value);
        if (text.contains(u'\r') || text.contains(u'\n') || !FitsGbk(text))
            return QLatin1String(b.key);
    }
    return {};
}

void WriteSettingsForm(const SettingsForm& form, SettingsMirror& mirror,
                       const SettingWriter& writeFile) {
    for (const KeyBinding& b : kSaveOrder) {
        const QString text = TextOf(form, b.value);
        writeFile(QLatin1String(b.key), text);
        // The mirror takes the same text as the file, so a box reaches it as "1" or "0", not as a
        // bool.
        mirror.*(b.member) = text;
    }
}

bool NumericKeyPasses(QChar c) {
    const char16_t u = c.unicode();
    // Code 8 is the character Backspace types and 13 the one Enter types, so both pass with the
    // digits.
    return (u >= u'0' && u <= u'9') || u == 8 || u == 13;
}

}  // namespace vodrel
