#include "platform/endsignals.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QtGlobal>
#include <cerrno>
#include <cstring>

namespace vodrel {

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The write end for the handler; -1 while no EndSignals lives.
volatile sig_atomic_t writeFd = -1;

// Only async-signal-safe calls: one byte into the socket. A full socket drops the byte; the
// ones already in it ask the same.
void OnEndSignal(int number) {
    const int savedErrno = errno;
    const int fd = writeFd;
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(number);
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

}  // namespace

EndSignals::EndSignals(QObject* parent) : QObject(parent) {
    Q_ASSERT(writeFd < 0);
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds_) != 0) {
        // Without the socket the signals keep their default actions.
        qWarning("no socket for the end signals: %s", std::strerror(errno));
        fds_[0] = fds_[1] = -1;
        return;
    }
    notifier_ = new QSocketNotifier(fds_[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &EndSignals::Deliver);
    writeFd = fds_[0];
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    // Calls the signal interrupts (a read, a sleep of the database's busy wait) go on.
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i) {
        if (::sigaction(kEndSignals[i], nullptr, &before_[i]) != 0 ||
            before_[i].sa_handler == SIG_IGN)
            continue;
        installed_[i] = ::sigaction(kEndSignals[i], &action, nullptr) == 0;
    }
}

EndSignals::~EndSignals() {
    for (int i = 0; i < 3; ++i) {
        if (installed_[i])
            ::sigaction(kEndSignals[i], &before_[i], nullptr);
    }
    writeFd = -1;
    for (int fd : fds_) {
        if (fd >= 0)
            ::close(fd);
    }
}

void EndSignals::Deliver() {
    unsigned char bytes[16];
    ssize_t n = 0;
    while ((n = ::read(fds_[1], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            asked_ = true;
            emit Asked(bytes[i]);
        }
    }
}

}  // namespace vodrel
