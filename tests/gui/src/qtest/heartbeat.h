// The event loop's heartbeat: a timer of the test (a window's own timers
// wait out each library call) that notes each of its turns in real time.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class Heartbeat : public QObject {
    Q_OBJECT
  public:
    explicit Heartbeat(int intervalMs = 20);
    // Starts timing now, from the event the test is about.
    void start();
    // Ends timing; the stretch since the last turn counts too.
    void stop();
    // Longest stretch without a turn between start and stop, in ms.
    qint64 longestGapMs() const { return longest; }
    int turns() const { return count; }
    // From start to stop, in ms.
    qint64 elapsedMs() const { return last; }

  private:
    void beat();

    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    int count = 0;
};
