// Console output at a terminal: the stand-in, the PC text, line ends, and the state left at the end.
#include "dos/internal/screen.h"

#include "dos/internal/ansi.h"
#include "dos/internal/attributes.h"
#include "dos/internal/locale.h"
#include "dos/internal/pc_text.h"
#include "dos/internal/position_report.h"
#include "dos/internal/standard_streams.h"
#include "dos/internal/terminal.h"
#include "dos/internal/write_all.h"

#include <csignal>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace dos {
namespace {

// Ends a sequence the terminal may be in the middle of, and shows nothing: before what a stop
// and a continue write, which may come between the two parts of a block cut by a signal.
constexpr std::string_view cancel = "\x18";

struct ScreenStream {
    int is_terminal = -1;  // not yet asked
    bool terminal_adds_cr = false;
    bool held_cr = false;
    AnsiFilter ansi;
    PcText text;
    std::string sequences;  // what the stand-in made of a block, before the PC text is shown
    std::string out;
};

ScreenStream streams[2];  // standard output, standard error

// What was last sent to the screen, over both streams, for the end of the run. Read by a signal
// handler.
volatile std::sig_atomic_t shown_anything = 0;
volatile std::sig_atomic_t line_open = 0;
volatile std::sig_atomic_t attributes_on = 0;
volatile std::sig_atomic_t wrap_off = 0;
volatile std::sig_atomic_t left = 0;
// What the output may have changed on the screen, whatever it changed back later: after a
// signal key has flushed the output on its way, what reached the screen is not known.
volatile std::sig_atomic_t attributes_passed = 0;
volatile std::sig_atomic_t wrap_passed = 0;
volatile std::sig_atomic_t output_cut = 0;

ScreenStream& stream(int fd)
{
    return streams[fd == STDERR_FILENO ? 1 : 0];
}

// Where the end of the run and the job control write: standard output when it is the terminal,
// else standard error; -1 when neither has been found to be one.
int screen_fd()
{
    if (streams[0].is_terminal == 1)
        return STDOUT_FILENO;
    return streams[1].is_terminal == 1 ? STDERR_FILENO : -1;
}


void note_sent(std::string_view bytes)
{
    if (bytes.empty())
        return;
    shown_anything = 1;
    line_open = bytes.back() != '\n';
}

// The CRs that the terminal would double: each one right before an LF.
void drop_cr_before_lf(ScreenStream& s, std::string& text)
{
    if (text.empty())
        return;
    if (s.held_cr && text.front() != '\n')
        text.insert(text.begin(), '\r');
    s.held_cr = false;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            if (i + 1 == text.size()) {
                s.held_cr = true;
                continue;
            }
            if (text[i + 1] == '\n')
                continue;
        }
        text[kept++] = text[i];
    }
    text.resize(kept);
}

// What the stand-in and the PC text made of a block, its line ends fitted, and what the end of
// the run will have to put back.
void fit_for_terminal(ScreenStream& s)
{
    if (s.terminal_adds_cr)
        drop_cr_before_lf(s, s.out);
    attributes_on = streams[0].ansi.attributes_changed || streams[1].ansi.attributes_changed;
    wrap_off = streams[0].ansi.wrap_off || streams[1].ansi.wrap_off;
    if (s.ansi.attributes_passed)
        attributes_passed = 1;
    if (s.ansi.wrap_passed)
        wrap_passed = 1;
    // Counted before the block goes out: a request a signal cuts off only costs a wait for an
    // answer that does not come.
    if (s.ansi.position_requests != 0) {
        position_requests_sent(s.ansi.position_requests);
        s.ansi.position_requests = 0;
    }
}

// Whether the screen may hold attributes, and line wrap be off: as the output left them, or, once
// a flush has cut the output, whatever it ever set.
bool attributes_may_be_on()
{
    return attributes_on != 0 || (output_cut != 0 && attributes_passed != 0);
}

bool wrap_may_be_off()
{
    return wrap_off != 0 || (output_cut != 0 && wrap_passed != 0);
}

// A block for the terminal, out by the checked way.
void send(int fd, ScreenStream& s)
{
    fit_for_terminal(s);
    left = 0;
    attributes_note(s.out);
    if (write_standard(fd, s.out))
        note_sent(s.out);
}

// The end of the run, for one stream: an unfinished sequence shown as text, a held CR sent.
void finish_stream(int fd, bool at_signal)
{
    ScreenStream& s = stream(fd);
    if (s.is_terminal != 1)
        return;
    if (!at_signal) {
        s.sequences.clear();
        ansi_filter_end(s.ansi, s.sequences);
        s.out.clear();
        pc_text_filter(s.text, s.sequences, s.out);
        pc_text_end(s.text, s.out);
        fit_for_terminal(s);
        write_all(fd, s.out);
        note_sent(s.out);
    }
    if (s.held_cr) {
        s.held_cr = false;
        write_all(fd, "\r");
        note_sent("\r");
    }
}

}  // namespace

bool screen_is_terminal(int fd)
{
    ScreenStream& s = stream(fd);
    if (s.is_terminal < 0) {
        termios settings{};
        s.is_terminal = ::tcgetattr(fd, &settings) == 0 ? 1 : 0;
        s.terminal_adds_cr = s.is_terminal == 1 && (settings.c_oflag & OPOST) != 0 &&
                             (settings.c_oflag & ONLCR) != 0;
        if (s.is_terminal == 1) {
            s.text.utf8_terminal = terminal_is_utf8();
            take_back_at_end();
        }
    }
    return s.is_terminal == 1;
}

void screen_write(int fd, std::string_view block)
{
    ScreenStream& s = stream(fd);
    s.sequences.clear();
    s.ansi.answers_taken = key_mode_in_force();
    ansi_filter(s.ansi, block, s.sequences);
    s.out.clear();
    pc_text_filter(s.text, s.sequences, s.out);
    send(fd, s);
}

void screen_release(int fd)
{
    ScreenStream& s = stream(fd);
    s.out.clear();
    pc_text_show_held(s.text, s.out);
    if (!s.out.empty())
        send(fd, s);
    if (!s.held_cr)
        return;
    s.held_cr = false;
    if (write_standard(fd, "\r"))
        note_sent("\r");
}

void screen_echo_key(std::string_view echo)
{
    int fd = screen_fd();
    if (fd < 0)
        return;
    // Also a signal key's flush of the output may have cut a sequence short: so the echo's '^'
    // is not taken as its last byte.
    write_all(fd, cancel);
    write_all(fd, echo);
    note_sent(echo);
}

bool screen_stop()
{
    int fd = screen_fd();
    if (fd < 0)
        return false;
    bool reset_attributes = attributes_may_be_on();
    bool reset_wrap = wrap_may_be_off();
    if (reset_attributes || reset_wrap)
        write_all(fd, cancel);
    if (reset_attributes)
        write_all(fd, attributes_off);
    if (reset_wrap)
        write_all(fd, wrap_on);
    attributes_on = 0;
    wrap_off = 0;
    output_cut = 0;  // the screen is as reset, and the continue puts back what is in force
    line_open = 0;   // the shell writes next
    return !attributes_in_force().empty() || streams[0].ansi.wrap_off || streams[1].ansi.wrap_off;
}

void screen_resume()
{
    int fd = screen_fd();
    if (fd < 0)
        return;
    std::string_view in_force = attributes_in_force();
    bool wrap_was_off = streams[0].ansi.wrap_off || streams[1].ansi.wrap_off;
    if (!in_force.empty() || wrap_was_off)
        write_all(fd, cancel);
    write_all(fd, in_force);
    if (wrap_was_off)
        write_all(fd, wrap_off_sequence);
    attributes_on = streams[0].ansi.attributes_changed || streams[1].ansi.attributes_changed;
    wrap_off = wrap_was_off;
}

void screen_output_cut()
{
    output_cut = 1;
}

void screen_line_to_shell()
{
    line_open = 0;
}

void screen_leave(bool at_signal)
{
    if (left != 0)
        return;
    left = 1;
    finish_stream(STDOUT_FILENO, at_signal);
    finish_stream(STDERR_FILENO, at_signal);
    int fd = streams[0].is_terminal == 1 ? STDOUT_FILENO : STDERR_FILENO;
    if (attributes_may_be_on()) {
        write_all(fd, attributes_off);
        attributes_on = 0;
    }
    if (wrap_may_be_off()) {
        write_all(fd, wrap_on);
        wrap_off = 0;
    }
    output_cut = 0;
    if (shown_anything != 0 && line_open != 0) {
        write_all(fd, stream(fd).terminal_adds_cr ? "\n" : "\r\n");
        line_open = 0;
    }
}

}  // namespace dos
