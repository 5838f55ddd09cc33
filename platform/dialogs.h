#pragma once
// Message boxes, behind one interface: the real one shows Qt dialogs, the test double
// answers from a queue set ahead and records what was shown.

#include <QString>
#include <QStringList>
#include <deque>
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

// What a scripted dialog saw.
struct ShownDialog {
    enum Kind { Message, MessageDlg, Exception } kind;
    QString text;
    MsgType type = MsgType::Information;
    int buttons = mbOK;
};

class ScriptedDialogs : public Dialogs {
public:
    void ShowMessage(const QString& text) override {
        shown.push_back({ShownDialog::Message, text});
    }
    int MessageDlg(const QString& text, MsgType type, int buttons, int) override {
        shown.push_back({ShownDialog::MessageDlg, text, type, buttons});
        if (answers.empty())
            return (buttons & mbOK) ? mrOk : mrYes;
        int a = answers.front();
        answers.pop_front();
        return a;
    }
    void ShowException(const QString& message) override {
        shown.push_back({ShownDialog::Exception, message});
    }
    // Recorded as an error box that stays open until CloseOpenBoxes().
    void OpenException(const QString& message, std::function<void()> closed) override {
        shown.push_back({ShownDialog::Exception, message});
        openBoxes.push_back(std::move(closed));
    }
    // The user closes every box opened without waiting, oldest first.
    void CloseOpenBoxes() {
        while (!openBoxes.empty()) {
            std::function<void()> closed = std::move(openBoxes.front());
            openBoxes.pop_front();
            if (closed)
                closed();
        }
    }
    // Texts shown of one kind, in order.
    QStringList Texts(ShownDialog::Kind kind) const {
        QStringList out;
        for (const auto& d : shown)
            if (d.kind == kind)
                out << d.text;
        return out;
    }

    std::deque<int> answers;  // next answers of MessageDlg
    std::deque<ShownDialog> shown;
    std::deque<std::function<void()>> openBoxes;  // boxes opened without waiting, still open
};

}  // namespace vodrel
