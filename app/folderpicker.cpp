/*
 * Opens the desktop's folder dialog; returns the chosen folder with native separators, or empty
 * text.
 */
#include "app/folderpicker.h"

#include <QDir>
#include <QFileDialog>

namespace vodrel {

QString QtFolderPicker::PickFolder(QWidget* parent, const QString& start) {
    const QString folder = QFileDialog::getExistingDirectory(parent, QString(), start);
    return folder.isEmpty() ? QString() : QDir::toNativeSeparators(folder);
}

}  // namespace vodrel
