// The platform's drag of files out of the window, and the window's place in the stack.
// All on the user-interface thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ulma {

class Fenetre;

// The modifier keys held during a drag, as bits.
inline constexpr int kToucheCtrl = 1;
inline constexpr int kToucheMaj = 2;

// Starts a drag of the files (as `text/uri-list`, copy only) from the pointer's place,
// the button held. `fin` runs once on this thread when the drag is over: dropped,
// cancelled, or unable to start (then before this returns); true when it was dropped on
// this window (the view may lose the drop's event: the page then drops where the drag last
// was). `touches` runs on this thread
// with the held modifier keys (kToucheCtrl | kToucheMaj) once the drag runs and at each
// change while it runs: the view drops the drag on itself by its own rules, and it does not
// always learn of a modifier pressed during a drag.
void glisser_depuis(Fenetre* f, std::vector<std::string> chemins, std::function<void(bool)> fin,
                    std::function<void(int)> touches);
// Sends the window to the bottom of the stack without activating it (X11; elsewhere nothing).
void fenetre_abaisser(Fenetre* f);
// Brings the window to the top and gives it the focus.
void fenetre_relever(Fenetre* f);

}  // namespace ulma
