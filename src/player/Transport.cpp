// Pause, Stop, Next, Previous; the once-a-second position tick, seeking and
// the end of a track.

#include "frmMain.h"

namespace vesk {

void frmMain::PauseCommand() {}

void frmMain::StopCommand() {}

void frmMain::NextCommand() {}

void frmMain::PreviousCommand() {}

void frmMain::ShowCurrentTime() {}

void frmMain::scrollSetter_Timer() {}

void frmMain::scrollPos_Change() {}

void frmMain::scrollPos_Scroll(int) {}

}  // namespace vesk
