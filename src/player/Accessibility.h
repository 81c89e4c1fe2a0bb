#pragma once

namespace vesk {

class frmMain;

// Gives every control of the player window an accessible description that
// says what it is, so a screen reader announces more than a bare "02:05" or
// "|>". Accessible names stay as they are: a label's name is its text, a
// button's its caption.
void DescribeControls(frmMain& window);

}  // namespace vesk
