#pragma once
// Message boxes answered from a queue set ahead, recording what was shown.

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>

#include "platform/dialogs.h"

namespace vodrel {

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
