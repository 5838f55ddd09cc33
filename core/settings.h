#pragma once
// The settings mirror: the texts of section "basicsave" of vodrel.ini, read once at start-up.
// Everything but the settings page reads these members, never the file.

#include <QList>
#include <QString>
#include <utility>

namespace vodrel {

inline const QString kSettingsSection = QStringLiteral("basicsave");
inline const QString kSettingsFileName = QStringLiteral("vodrel.ini");
inline const QString kDatabaseFileName = QStringLiteral("vodrel.mdb");

struct SettingsMirror {
    QString autodel;
    QString delstart;
    QString delstop;
    QString autosave;
    QString savestart;
    QString savestop;
    QString savedisk;
    QString minvoc;
    QString maxvoc;
    QString prgtitle;
    QString website;
    QString runmin;
    QString quitpass;
    QString devicetype;
    QString disconnect;
    QString cidalarm;
    QString interface;
};

// A flag is on only when its text is exactly "1".
inline bool IsOn(const QString& flag) {
    return flag == QLatin1String("1");
}

struct StartupSettings {
    SettingsMirror mirror;
    QString CrmDatabaseDir;  // key crmdatabase: only decides DataDir
};

// Reads the eighteen keys in their order with their start-up defaults.
StartupSettings ReadStartupSettings(const QString& iniPath);

// What the settings file of a new program folder holds: every key the system reads but
// crmdatabase, in the order of the start-up read, each with the text that behaves as a missing
// key does (the start-up default; "0" for the four disk-space figures, whose empty default
// means 0 MB).
QList<std::pair<QString, QString>> FirstSettings();
// Writes FirstSettings() into a new settings file at `iniPath`. An existing file is left as it
// is: false. A refused write raises EIniFileException.
bool WriteFirstSettings(const QString& iniPath);

// The program's folder as a text that ends in a separator.
QString WithTrailingSeparator(const QString& folder);
// The settings file of a program folder as the start-up names it: folder + "/vodrel.ini".
QString SettingsPath(const QString& programDir);
// The same file as the writers (the skin menu, the settings page) name it, afresh at each
// use: the folder, ending in a separator, + "vodrel.ini".
QString SettingsWritePath(const QString& programDir);
// DataDir: the program's folder (ending in a separator), or crmdatabase exactly as read when
// that is not empty.
QString DecideDataDir(const QString& programDir, const QString& crmDatabaseDir);
// The database file of a DataDir: DataDir + "/vodrel.mdb".
QString DatabasePath(const QString& dataDir);

}  // namespace vodrel
