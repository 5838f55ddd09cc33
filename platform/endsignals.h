#pragma once
// The signals by which the system or a user asks the program to end: SIGTERM (a shutdown,
// `kill`), SIGHUP (a log-out, a closed terminal) and SIGINT (Ctrl+C in a terminal). While an
// EndSignals lives they end nothing by themselves: each is handed to the user-interface
// thread as the Qt signal Asked, so the program can close in order. A signal the process was
// started to ignore (SIGHUP under nohup) stays ignored.

#include <QObject>
#include <csignal>

class QSocketNotifier;

namespace vodrel {

class EndSignals : public QObject {
    Q_OBJECT
public:
    // One at a time; needs the application object (its event loops deliver Asked).
    explicit EndSignals(QObject* parent = nullptr);
    // The signals' default actions again.
    ~EndSignals() override;
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    // Whether Asked has been emitted.
    bool WasAsked() const { return asked_; }

signals:
    // Emitted on the thread that made this object, from its event loop (a modal window's
    // included), once for every signal that came.
    void Asked(int signalNumber);

private:
    void Deliver();

    int fds_[2] = {-1, -1};  // written by the handler, read on the user-interface thread
    QSocketNotifier* notifier_ = nullptr;
    struct sigaction before_[3] = {};
    bool installed_[3] = {};
    bool asked_ = false;
};

}  // namespace vodrel
