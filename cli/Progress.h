#pragma once

#include <QString>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// A progress line on standard error, redrawn in place while the user waits. It draws
// nothing when standard error is not a terminal, so logs and pipes get no control
// characters. The line is cleared when the object goes.
class ProgressLine {
public:
    // `terminal`: whether to draw; by default, whether standard error is a terminal.
    explicit ProgressLine(bool terminal = stderrIsTerminal());
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    bool drawing() const { return m_terminal; }
    // Redraws the line; at most every 100 ms unless `force`.
    void show(const QString& text, bool force = false);
    // Removes the line, so that what follows starts at the line's beginning.
    void clear();

    static bool stderrIsTerminal();

private:
    bool m_terminal;
    bool m_shown = false;
    std::chrono::steady_clock::time_point m_last{};
};

// Shows "<what>: N s" on a progress line, once a second, while one long call runs: for work
// that reports no steps of its own.
class ElapsedProgress {
public:
    explicit ElapsedProgress(QString what, bool terminal = ProgressLine::stderrIsTerminal());
    ~ElapsedProgress();
    ElapsedProgress(const ElapsedProgress&) = delete;
    ElapsedProgress& operator=(const ElapsedProgress&) = delete;

private:
    void run();

    ProgressLine m_line;
    QString m_what;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::thread m_thread;
};
