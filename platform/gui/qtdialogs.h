#pragma once
// The message boxes the running program shows, as Qt dialogs. Every text is shown as it is,
// never read as markup: a path or a database message may hold '<' and '&'.

#include <QPointer>
#include <QWidget>

#include "platform/dialogs.h"

namespace vodrel {

class QtDialogs : public Dialogs {
public:
    // The window the boxes open over when no modal window is open (the main window): a box
    // blocks that window, or the modal window open over it, and no other. Without one, a box
    // opens over the active window.
    void SetOwner(QWidget* window) { owner_ = window; }

    // A plain box with the text and OK, titled with the application's name.
    void ShowMessage(const QString& text) override;
    // A box with the icon of `type` and the buttons of the bit set `buttons`; returns the
    // ModalResult of the button pressed (mrCancel when the box is closed without one).
    int MessageDlg(const QString& text, MsgType type, int buttons, int helpContext = 0) override;
    // The error box: the message with the critical icon.
    void ShowException(const QString& message) override;
    // The same error box, modal like the others, shown without a loop of its own; it deletes
    // itself when closed.
    void OpenException(const QString& message, std::function<void()> closed) override;

private:
    QWidget* Owner() const;

    QPointer<QWidget> owner_;
};

}  // namespace vodrel
