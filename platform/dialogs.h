#pragma once
// Message boxes, behind one interface: the real one shows Qt dialogs.

#include <QString>
#include <functional>

namespace vodrel {

enum class MsgType { Warning, Error, Information, Confirmation };

// Buttons as a bit set, and the answer of a dialog.
enum MsgButton : int {
    mbOK = 1,
    mbCancel = 2,
    mbYes = 4,
    mbNo = 8,
};
enum ModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // The plain message box: the text and one OK button.
    virtual void ShowMessage(const QString& text) = 0;
    // The skinned message dialog: text, icon, buttons; returns the button pressed.
    virtual int MessageDlg(const QString& text, MsgType type, int buttons, int helpContext = 0) = 0;
    // The application's standard error box for an error no handler caught.
    virtual void ShowException(const QString& message) = 0;
    // The same error box, opened without waiting: it returns at once, so the handler that
    // opened it ends and the timers tick on; `closed` runs once the user has closed the box.
    virtual void OpenException(const QString& message, std::function<void()> closed) = 0;
};

}  // namespace vodrel
