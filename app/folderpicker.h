#pragma once
// The folder picker behind the settings page's backup-folder field, behind one interface:
// the real one is the desktop's folder dialog.

#include <QString>

class QWidget;

namespace vodrel {

class FolderPicker {
public:
    virtual ~FolderPicker() = default;
    // Opens the picker at `start`; the chosen folder, or the empty text when it was cancelled.
    virtual QString PickFolder(QWidget* parent, const QString& start) = 0;
};

class QtFolderPicker : public FolderPicker {
public:
    QString PickFolder(QWidget* parent, const QString& start) override;
};

}  // namespace vodrel
