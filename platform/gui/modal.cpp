/*
 * Sets window-modal blocking when the window has a parent and application-wide blocking otherwise,
 * then runs the dialog's own event loop.
 */
#include "platform/gui/modal.h"

#include <QDialog>

namespace vodrel {

void MakeModalToOwner(QWidget& window) {
    window.setWindowModality(window.parentWidget() != nullptr ? Qt::WindowModal
                                                              : Qt::ApplicationModal);
}

int ExecOverOwner(QDialog& dialog) {
    MakeModalToOwner(dialog);
    return dialog.exec();
}

}  // namespace vodrel
