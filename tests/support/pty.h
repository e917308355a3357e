// Runs a built program on a pseudo-terminal of 80x25: type keys, read the screen bytes, and check
// that the terminal settings are the same after the program has ended. A program can also run as
// a job under a stand-in for a job-control shell, to be stopped, continued in the background and
// brought to the foreground.
#pragma once

#include "support/process.h"

#include <string>
#include <sys/types.h>
#include <termios.h>

namespace testing_support {

struct PtySession {
    pid_t pid = -1;
    int master = -1;
    termios before{};   // the terminal's settings when the program started
    std::string screen; // every byte read from the terminal so far
    int status = -1;    // exit status or 128 + signal, once waited for
    int signal = 0;
    // Run as a job: the job's process group, the stand-in shell's two pipes, and the flags of the
    // terminal's open file (shared by the shell and the job) when the job started and ended.
    pid_t job = -1;
    int job_control = -1;
    int job_events = -1;
    int file_flags_before = -1;
    int file_flags_after = -1;
    // What the stand-in shell found waiting on the terminal's input once the job had ended (see
    // JobOptions::input_left_ms).
    std::string input_left;

    PtySession() = default;
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;
    ~PtySession();  // kills a program still running
};

// Starts the program with its standard input, output and error on the terminal. options.input
// is ignored: type keys with pty_type.
void pty_start(PtySession& session, const std::string& program, const RunOptions& options = {});

struct JobOptions {
    bool foreground = true;
    tcflag_t output_flags_off = 0;  // taken out of the terminal's c_oflag before the start
    // When not 0: once the job has ended, the stand-in reads what is left on the terminal's input
    // for the shell, as a shell's line editor would, until this long passes with nothing new;
    // pty_finish puts it in session.input_left. The terminal's settings are put back after.
    int input_left_ms = 0;
};

// Starts the program as a job, in a process group of its own, under a stand-in shell that leads
// the terminal's session. The program's standard output goes to options.output_file when one is
// named. session.status is the stand-in's report: the exit status, or 128 + the signal.
void pty_start_job(PtySession& session, const std::string& program, const RunOptions& options,
                   const JobOptions& job, const std::string& output_file = {});

// The shell's fg and bg: the terminal handed to the job or kept by the shell, then SIGCONT if
// the job is stopped (a running job is sent nothing, as bash does).
void pty_job_continue(PtySession& session, bool foreground);

// Waits for the job to stop; the signal that stopped it, or 0 when it has not stopped (or has
// ended) within timeout_ms.
int pty_job_wait_stop(PtySession& session, int timeout_ms = 5000);

void pty_type(PtySession& session, const std::string& keys);

// Waits until a typed key has reached the terminal's input, unread, where the program's next
// look for a key finds it. Returns whether it came to that within timeout_ms.
bool pty_wait_key_waiting(const PtySession& session, int timeout_ms = 5000);

// Waits for the process (a session's pid or job) to be blocked in read(2) on descriptor fd, or on
// any descriptor when fd is negative: the point where it waits for a key or for input. Returns
// whether it came to that within timeout_ms.
bool pty_wait_reading(pid_t pid, int fd, int timeout_ms = 5000);

// The same for write(2) on descriptor fd: the point where the terminal holds all the output it
// takes, because nothing reads it.
bool pty_wait_writing(pid_t pid, int fd, int timeout_ms = 5000);

// The same for poll(2) or ppoll(2), with any descriptors: where it waits for input with a bound.
bool pty_wait_polling(pid_t pid, int timeout_ms = 5000);

// Reads until the screen holds text (counting from byte `from`), the program ends, or timeout_ms
// passes. Returns whether the text was seen.
bool pty_wait_for(PtySession& session, const std::string& text, int timeout_ms = 5000,
                  std::size_t from = 0);

// Reads what comes for quiet_ms with nothing new, or until the program ends.
void pty_drain(PtySession& session, int quiet_ms = 200);

// Reads to the end and waits for the program; returns its status (128 + signal if killed).
// Gives up after timeout_ms, killing the program, and returns -1.
int pty_finish(PtySession& session, int timeout_ms = 10000);

// The terminal's settings now, to compare with session.before.
termios pty_settings(const PtySession& session);

// Whether two terminal settings agree in every flag and control character that a program may change.
bool same_settings(const termios& a, const termios& b);

}  // namespace testing_support
