#pragma once
// The three windows of the program, owned by one object for the whole run.

#include "fare/boardmodel.h"

#include <memory>

namespace k73 {

class Form1;
class FrmCtl;
class FrmOption;

// Builds the board Form1, the options dialog FrmOption and the control panel
// FrmCtl in the start-up order (the board is the start-up window; the options
// dialog's load handler runs before the control panel's), connects what one
// window announces to the others, and registers the panel as the remote
// panel's host. When it goes (after the exit's SaveIni) it deletes the
// windows, the panel first: deleted, never closed, so no close handler runs.
// It goes before the application object.
class ProgramWindows {
  public:
    // The board is of this model for the whole run.
    explicit ProgramWindows(const BoardModel &board = {});
    ~ProgramWindows();
    ProgramWindows(const ProgramWindows &) = delete;
    ProgramWindows &operator=(const ProgramWindows &) = delete;

  private:
    friend Form1 &form1();
    friend FrmCtl &frmCtl();
    friend FrmOption &frmOption();
    friend bool form1Exists();
    friend bool frmCtlExists();
    std::unique_ptr<Form1> form1_;
    std::unique_ptr<FrmOption> option_;
    std::unique_ptr<FrmCtl> ctl_;
};

// The windows of the ProgramWindows alive now. Where none is (the tests, the
// benchmarks), the first use builds one, which destroyWindows() deletes.
Form1 &form1();
FrmCtl &frmCtl();
FrmOption &frmOption();

// true while the window exists.
bool form1Exists();
bool frmCtlExists();

// Deletes the windows built on first use (tests start each case from fresh
// windows).
void destroyWindows();
// The board model of the windows built on first use from now on (the
// standard board unless set).
void setFirstUseBoardModel(const BoardModel &board);

} // namespace k73
