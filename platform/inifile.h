#pragma once
// A settings file in INI form (a "[section]" line, then key=value lines), text in GBK (code
// page 936) on disk. Opened per use; no handle stays open.

#include <QString>

namespace vodrel {

class IniFile {
public:
    static constexpr int kMaxValueLength = 2047;

    explicit IniFile(QString path) : path_(std::move(path)) {}
    const QString& Path() const { return path_; }

    // The value, cut to its first 2047 characters; `def` when the file, section or key is
    // missing.
    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    // Writes one key and keeps every other line of the file. The file is replaced atomically
    // (a temporary file beside it, then a rename). A refused write raises EIniFileException
    // with the message "Unable to write to " + the path.
    void WriteString(const QString& section, const QString& key, const QString& value);

private:
    QString path_;
};

}  // namespace vodrel
