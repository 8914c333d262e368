#pragma once

#include <functional>
#include <memory>
#include <thread>

class QTimer;

namespace k73 {

// The start-up sequence: prepares the board, applies the model's defaults,
// shows the control panel and places both windows.
void StartUp();

// Work that can wait until the windows are on the screen: a moment after the
// windows shown are exposed (on the screen, their first frame on its way), the
// audio device is opened on a thread of its own, so that neither the windows
// nor the first key click wait for it. Make one right after StartUp(). The
// object owns that thread: when it goes it waits for an opening under way (an
// exit at any moment never races the mixer's construction), and an opening
// not begun yet never begins.
class AudioProbe {
  public:
    // work is what the thread does (by default it makes the mixer, which
    // opens the device); delayMs counts from when every window shown at the
    // time is exposed, or from now when none waits to be; after
    // kLongestWaitMs it begins whatever the windows do (a window started
    // minimised is never exposed).
    explicit AudioProbe(std::function<void()> work = {}, int delayMs = kDelayMs);
    ~AudioProbe();
    AudioProbe(const AudioProbe &) = delete;
    AudioProbe &operator=(const AudioProbe &) = delete;

    // Whether the thread has been started.
    bool started() const { return thread_.joinable(); }

    static constexpr int kDelayMs = 300;
    static constexpr int kLongestWaitMs = 5000;

  private:
    class ExposeWatch;

    std::function<void()> work_;
    std::unique_ptr<QTimer> timer_;
    std::unique_ptr<ExposeWatch> watch_;
    std::thread thread_;
};

} // namespace k73
