#include "core/settings.h"

#include <QFileInfo>
#include <QStringList>

#include "platform/inifile.h"

namespace vodrel {

namespace {

// The keys in the order of the start-up read, with the text the start-up takes when the file
// or the key is missing, and the mirror member each goes into (none for crmdatabase).
struct StartupKey {
    const char* key;
    const char* def;
    QString SettingsMirror::*member;
};

const StartupKey kStartupKeys[] = {
    {"crmdatabase", "", nullptr},
    {"prgtitle", "", &SettingsMirror::prgtitle},
    {"interface", "", &SettingsMirror::interface},
    {"disconnect", "", &SettingsMirror::disconnect},
    {"cidalarm", "", &SettingsMirror::cidalarm},
    {"website", "", &SettingsMirror::website},
    {"autodel", "", &SettingsMirror::autodel},
    {"delstart", "", &SettingsMirror::delstart},
    {"delstop", "", &SettingsMirror::delstop},
    {"autosave", "", &SettingsMirror::autosave},
    {"savestart", "", &SettingsMirror::savestart},
    {"savestop", "", &SettingsMirror::savestop},
    {"savedisk", "", &SettingsMirror::savedisk},
    {"minvoc", "1", &SettingsMirror::minvoc},
    {"maxvoc", "2400", &SettingsMirror::maxvoc},
    {"runmin", "0", &SettingsMirror::runmin},
    {"quitpass", "0", &SettingsMirror::quitpass},
    {"devicetype", "1", &SettingsMirror::devicetype},
};

}  // namespace

StartupSettings ReadStartupSettings(const QString& iniPath) {
    const IniFile ini(iniPath);
    StartupSettings s;
    for (const StartupKey& k : kStartupKeys) {
        const QString text =
            ini.ReadString(kSettingsSection, QLatin1String(k.key), QLatin1String(k.def));
        if (k.member != nullptr)
            s.mirror.*(k.member) = text;
        else
            s.CrmDatabaseDir = text;
    }
    return s;
}

QList<std::pair<QString, QString>> FirstSettings() {
    // The four disk-space figures are read as whole megabytes, an empty text as 0: "0" means
    // the same to every reader and is an integer, as the settings page asks of them.
    const QStringList megabytes{QStringLiteral("delstart"), QStringLiteral("delstop"),
                                QStringLiteral("savestart"), QStringLiteral("savestop")};
    QList<std::pair<QString, QString>> keys;
    for (const StartupKey& k : kStartupKeys) {
        if (k.member == nullptr)
            continue;  // the database's folder comes from outside, never from the system
        const QString key = QLatin1String(k.key);
        keys.append({key, megabytes.contains(key) ? QStringLiteral("0") : QLatin1String(k.def)});
    }
    return keys;
}

bool WriteFirstSettings(const QString& iniPath) {
    if (QFileInfo::exists(iniPath) || QFileInfo(iniPath).isSymLink())
        return false;
    IniFile ini(iniPath);
    for (const auto& [key, value] : FirstSettings())
        ini.WriteString(kSettingsSection, key, value);
    return true;
}

QString WithTrailingSeparator(const QString& folder) {
    if (folder.endsWith(u'/'))
        return folder;
    return folder + u'/';
}

QString SettingsPath(const QString& programDir) {
    // The folder already ends in a separator and the name begins with one; the doubled
    // separator is harmless and keeps the one joining rule for every name.
    return WithTrailingSeparator(programDir) + u'/' + kSettingsFileName;
}

QString SettingsWritePath(const QString& programDir) {
    return WithTrailingSeparator(programDir) + kSettingsFileName;
}

QString DecideDataDir(const QString& programDir, const QString& crmDatabaseDir) {
    // crmdatabase is used exactly as read: no separator added or removed.
    if (!crmDatabaseDir.isEmpty())
        return crmDatabaseDir;
    return WithTrailingSeparator(programDir);
}

QString DatabasePath(const QString& dataDir) {
    return dataDir + u'/' + kDatabaseFileName;
}

}  // namespace vodrel
