#pragma once
// The three windows of the program. Each exists once for the whole run and is
// created on first use (running its load handler then), as the start-up order
// relies on.

namespace k73 {

class Form1;
class FrmCtl;
class FrmOption;

Form1 &form1();
FrmCtl &frmCtl();
FrmOption &frmOption();

// true once the window has been created.
bool form1Exists();
bool frmCtlExists();
bool frmOptionExists();

// Destroys all three (tests start each case from fresh windows).
void destroyWindows();

} // namespace k73
