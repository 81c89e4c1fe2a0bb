#pragma once

namespace vesk {

class frmMain;
class frmID3Tag;
class frmOptions;
class frmAdd;
class frmCredits;
class frmPopUp;

// Gives every control of a window an accessible description that says what
// it is, so a screen reader announces more than a bare "02:05", "|>" or an
// unnamed text box. Accessible names stay as they are: a label's name is its
// text, a button's its caption. Each window is described once, when it is
// made (the player window at start, the others where they come into being).
void DescribeControls(frmMain& window);
void DescribeControls(frmID3Tag& window);
void DescribeControls(frmOptions& window);
void DescribeControls(frmAdd& window);
void DescribeControls(frmCredits& window);
void DescribeControls(frmPopUp& window);

}  // namespace vesk
