#pragma once
// Modal windows of the program. A modal window blocks the window it was opened over (its
// parent, the main window), never the windows that come up while it is open: the caller
// pop-up of a call that rings while the login dialog, the record window, the calculator or a
// message box is open can be read, edited, saved and closed. A window without a parent has
// nothing to name, so it blocks the whole program.

class QDialog;
class QWidget;

namespace vodrel {

// Sets the modality of a window that is about to be shown modally, by its parent.
void MakeModalToOwner(QWidget& window);

// Shows `dialog` modally over its parent and returns its result when it closes.
int ExecOverOwner(QDialog& dialog);

}  // namespace vodrel
