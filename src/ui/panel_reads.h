#pragma once

#include <QObject>
#include <functional>
#include <memory>

namespace mp3skelno {

// Runs the track panel's reads of a file (its cover, its length) on threads of their own, so
// that the window never waits on a disk or a share. The newest read wins: one asked for while
// all threads are busy replaces the one still waiting. A read's answer is called on the
// receiver's thread, unless the runner went first.
//
// Nothing waits for a read at the end: a read stuck on a share that stopped answering keeps its
// thread, which the system ends with the program, while the runner and the receiver go at once.
class TPanelReads {
  public:
    // What a read gives back: called on the receiver's thread.
    using TAnswer = std::function<void()>;
    // Runs off the window's thread; must not touch the receiver.
    using TRead = std::function<TAnswer()>;

    // `threads`: how many reads run at once.
    TPanelReads(QObject& receiver, int threads);
    ~TPanelReads();
    TPanelReads(const TPanelReads&) = delete;
    TPanelReads& operator=(const TPanelReads&) = delete;

    // Runs `read` when a thread is free; a later Run or Drop before then drops it.
    void Run(TRead read);
    // The waiting read, if any, does not run.
    void Drop();
    // The reads running now no longer take a thread from the next ones: they hang (a share that
    // does not answer), and the next track's read must not queue behind them. Their answers
    // still come. A few are written off at most; past that the next reads wait.
    void WriteOffRunning();
    // No read runs or waits (its answer may still wait in the event queue); for tests.
    bool Idle() const;

  private:
    struct TState;
    static void Work(const std::shared_ptr<TState>& state);

    std::shared_ptr<TState> state_;
};

}  // namespace mp3skelno
