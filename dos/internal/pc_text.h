// PC text on a modern terminal: the control bytes the PC's screen showed as glyphs, and bytes
// of 0x80 and above, which a UTF-8 terminal cannot take as code page 437 unaided.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dos {

enum class RunKind : std::uint8_t { undecided, utf8, code_page };

// Bytes of 0x80 and above may be split across calls: the run held until it is decided.
struct PcText {
    bool utf8_terminal = false;
    RunKind kind = RunKind::undecided;  // of the run under way, once it has been decided
    std::string held;
};

// Appends to out what the terminal is shown for text. Control bytes other than BEL, BS, TAB,
// LF, CR and ESC become their code page 437 glyphs at a UTF-8 terminal and `^X` elsewhere. At
// a UTF-8 terminal a run of bytes of 0x80 and above passes unchanged when the whole run is
// valid UTF-8 text, and becomes code page 437 glyphs byte by byte otherwise; a run longer than
// a few dozen bytes is decided on what was seen by then. Elsewhere those bytes pass unchanged
// but for 0x80-0x9F, which a terminal of 8 bits takes as controls: they are shown as "M-^@" to
// "M-^_", as cat -v shows them.
void pc_text_filter(PcText& text, std::string_view bytes, std::string& out);

// Before a wait for input: a run still held is decided on what was seen, so that the screen
// shows what was written; at most the start of one UTF-8 character stays held.
void pc_text_show_held(PcText& text, std::string& out);

// At the end of the output: the run still held is decided as ended.
void pc_text_end(PcText& text, std::string& out);

}  // namespace dos
