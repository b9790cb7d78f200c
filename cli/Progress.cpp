/*
 * Draws a status line on standard error by returning to column one and overwriting it.
 * ElapsedProgress adds a thread that redraws the line each second until the destructor sets
 * m_done, wakes it and joins it.
 */
#include "Progress.h"

#include <cstdio>
#include <unistd.h>

bool ProgressLine::stderrIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

ProgressLine::ProgressLine(bool terminal)
    : m_terminal(terminal) {}

ProgressLine::~ProgressLine() {
    clear();
}

void ProgressLine::show(const QString& text, bool force) {
    if (!m_terminal)
        return;
    const auto now = std::chrono::steady_clock::now();
    // m_last moves only when a line is drawn: after a draw at 0 ms, a call at 60 ms is dropped and
    // one at 120 ms draws.
    if (m_shown && !force && now - m_last < std::chrono::milliseconds(100))
        return;
    m_last = now;
    m_shown = true;
    // Carriage return, the text, then erase to the end of the line.
    const QByteArray line = "\r" + text.toUtf8() + "\x1b[K";
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
    std::fflush(stderr);
}

void ProgressLine::clear() {
    if (!m_shown)
        return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    m_shown = false;
}

ElapsedProgress::ElapsedProgress(QString what, bool terminal)
    : m_line(terminal)
    , m_what(std::move(what)) {
    if (m_line.drawing())
        m_thread = std::thread([this] { run(); });
}

ElapsedProgress::~ElapsedProgress() {
    {
        // Set under the mutex, so the thread cannot miss the wake-up between testing m_done and
        // going to sleep.
        std::lock_guard lock(m_mutex);
        m_done = true;
    }
    m_wake.notify_one();
    // ProgressLine has no lock of its own, so the thread must have ended before the line is
    // cleared.
    if (m_thread.joinable())
        m_thread.join();
    m_line.clear();
}

void ElapsedProgress::run() {
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock lock(m_mutex);
    do {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count();
        m_line.show(QStringLiteral("%1: %2 s").arg(m_what).arg(seconds), true);
    } while (!m_wake.wait_for(lock, std::chrono::seconds(1), [this] { return m_done; }));
}
