#pragma once

namespace vesk {

// Hands the window system what it has been asked for so far now, rather than
// at the event loop's next turn: a window just shown is mapped before the
// work that follows it. Nothing to do where Qt does not buffer (not on X).
void SendWindowRequests();

}  // namespace vesk
