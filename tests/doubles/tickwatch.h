#pragma once
// How long each tick of a window's timer takes and when it came, for the tests that check that
// a long piece of work leaves the polling going.

#include <QElapsedTimer>
#include <QEvent>
#include <QList>
#include <QObject>
#include <QTimer>
#include <algorithm>

namespace vodrel::test {

// How long each tick of a timer takes: from the timer's event to the end of the handler the
// window connected to it.
class TickWatch : public QObject {
public:
    explicit TickWatch(QTimer* timer) : timer_(timer) {
        clock_.start();
        timer->installEventFilter(this);
        // Connected after the window's handler, so it runs once that has returned.
        connect(timer, &QTimer::timeout, this, [this] {
            if (start_ < 0)
                return;
            ticks << Tick{start_ / 1000000, (clock_.nsecsElapsed() - start_) / 1000000.0};
            start_ = -1;
        });
    }
    struct Tick {
        qint64 at;  // ms since the watch began
        double ms;
    };
    QList<Tick> ticks;

    double Longest(qint64 from = 0) const {
        double longest = 0;
        for (const Tick& t : ticks)
            if (t.at >= from)
                longest = std::max(longest, t.ms);
        return longest;
    }
    // The longest time from one tick's start to the next one's, from `from` on.
    qint64 LongestGap(qint64 from = 0) const {
        qint64 gap = 0;
        for (int i = 1; i < ticks.size(); ++i)
            if (ticks[i - 1].at >= from)
                gap = std::max(gap, ticks[i].at - ticks[i - 1].at);
        return gap;
    }
    qint64 Now() const { return clock_.elapsed(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == timer_ && event->type() == QEvent::Timer)
            start_ = clock_.nsecsElapsed();
        return false;
    }

private:
    QTimer* timer_;
    QElapsedTimer clock_;
    qint64 start_ = -1;
};

}  // namespace vodrel::test
