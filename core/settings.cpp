#include "core/settings.h"

#include "platform/inifile.h"

namespace vodrel {

StartupSettings ReadStartupSettings(const QString& iniPath) {
    const IniFile ini(iniPath);
    auto read = [&](const char* key, const char* def) {
        return ini.ReadString(kSettingsSection, QLatin1String(key), QLatin1String(def));
    };
    StartupSettings s;
    SettingsMirror& m = s.mirror;
    // The order of the start-up read.
    s.CrmDatabaseDir = read("crmdatabase", "");
    m.prgtitle = read("prgtitle", "");
    m.interface = read("interface", "");
    m.disconnect = read("disconnect", "");
    m.cidalarm = read("cidalarm", "");
    m.website = read("website", "");
    m.autodel = read("autodel", "");
    m.delstart = read("delstart", "");
    m.delstop = read("delstop", "");
    m.autosave = read("autosave", "");
    m.savestart = read("savestart", "");
    m.savestop = read("savestop", "");
    m.savedisk = read("savedisk", "");
    m.minvoc = read("minvoc", "1");
    m.maxvoc = read("maxvoc", "2400");
    m.runmin = read("runmin", "0");
    m.quitpass = read("quitpass", "0");
    m.devicetype = read("devicetype", "1");
    return s;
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
