// Holding the signals that end a run (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE from output into
// a pipe whose reader has gone, and every other whose default action ends the process, SIGKILL
// aside) while work that must be finished whole is under way: they are blocked, and one that
// arrives waits to be taken.
#pragma once

namespace dos {

// From now on the ending signals wait. Idempotent.
void hold_signals();

// The ending signal that arrived while held, taken so that it does not act again; 0 when none
// did. With several, the first; the others are taken too. One the process ignores is not one.
int take_held_signal();

// Whether the ending signals are held now.
bool signals_held();

// The ending signals act again as they did before the hold; one still waiting acts at once.
void release_signals();

}  // namespace dos
