#pragma once
// A folder picker that answers with a folder set ahead and records where it was opened.

#include <QStringList>

#include "app/folderpicker.h"

namespace vodrel::test {

class ScriptedFolderPicker : public FolderPicker {
public:
    QString PickFolder(QWidget*, const QString& start) override {
        openedAt << start;
        return answer;
    }
    QString answer;  // the empty text: the picker was cancelled
    QStringList openedAt;
};

}  // namespace vodrel::test
