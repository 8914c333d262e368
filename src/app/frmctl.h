#pragma once
// The control panel "集中操作盤": route and section entry, stepping, the
// backlight and display-clear switches, the scroll settings and the late-night
// fare, the announcement tape, the options and version buttons, and the
// folded ticket-preview pane.

#include "platform/appinfo.h"
#include "platform/controls.h"
#include "route/routesession.h"

#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace k73 {

class SpeechEngine;

// A frame that reports double-clicks on its own surface.
class PanelFrame : public QFrame {
    Q_OBJECT
  public:
    using QFrame::QFrame;
  signals:
    void dblClick();

  protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};

// The ticket preview pane: a white picture that keeps what was drawn on it.
class PreviewPane : public QWidget {
    Q_OBJECT
  public:
    explicit PreviewPane(QWidget *parent = nullptr);
    QImage &image() { return image_; }
    void clearToWhite();
  signals:
    void rightClicked(const QPoint &globalPos);

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

  private:
    QImage image_;
};

class FrmCtl : public QDialog {
    Q_OBJECT
  public:
    explicit FrmCtl(QWidget *parent = nullptr);
    ~FrmCtl() override;

    static constexpr int kClientWidth = kPanelClientWidth;
    static constexpr int kClientHeight = kPanelClientHeight;
    static constexpr int kFoldedWidthTwips = 5385;
    static constexpr int kOpenWidthTwips = 9000;

    // Load handler: board caption, keypad clipping, the speech engine.
    void Form_Load();

    // ---- route entry ----
    std::array<PanelFrame *, 2> Frame1{};
    // Frame1 and Command1 (its "リセット"): the digit-list panel and the
    // keypad panel.
    static constexpr size_t kEntryLists = 0;
    static constexpr size_t kEntryKeypad = 1;
    QFrame *Label9 = nullptr;
    std::array<QLabel *, 3> Label2{};
    // Label2: the keypad's route and section read-outs (1 is the dash between).
    static constexpr size_t kRouteText = 0;
    static constexpr size_t kSectionText = 2;
    std::array<QPushButton *, 12> CommandButton1{};
    // CommandButton1: the digits 0 to 9, then the route and section keys.
    static constexpr int kKeyRoute = 10;
    static constexpr int kKeySection = 11;
    std::array<QPushButton *, 2> Command1{};
    std::array<QListWidget *, 5> List2{};
    std::array<QListWidget *, 3> List3{};
    // Makes the digit lists List2 and List3 with their captions, if
    // they are not made yet.
    void buildDigitLists();
    bool KeypadTarget = false;
    int16_t EntryPanel = 0;
    // The entry panel in front (shown): 1 keypad, 0 digit lists.
    int FrontPanel = 1;

    // ---- stepping, display clear ----
    std::array<QPushButton *, 2> Command2{};
    // Command2: "データ戻し" and "データ送り".
    static constexpr size_t kStepBack = 0;
    static constexpr size_t kStepNext = 1;
    CheckBox *Check1 = nullptr;

    // ---- speech ----
    // Announcements synthesised ahead when a route's file loads (during the
    // reset's lamp test); after each tape step the next one follows.
    static constexpr int32_t kTapeLinesAhead = 2;
    QGroupBox *grpM_Tape = nullptr;
    QPushButton *cmdTapeBack = nullptr;
    QPushButton *cmdTapeNext = nullptr;
    QPushButton *cmdTapeStop = nullptr;
    QPushButton *cmdTapeSet = nullptr;

    // ---- backlight ----
    QGroupBox *Frame2 = nullptr;
    std::array<OptionButton *, 3> Option4{};
    // Option4 is indexed by the backlight state (kBacklightOff ...).

    // ---- scroll settings and late night ----
    QGroupBox *Frame6 = nullptr;
    std::array<QLabel *, 2> Label3{};
    std::array<HScrollBar *, 2> HScroll1{};
    // HScroll1 with its Label3 caption and Label1 read-out.
    static constexpr size_t kScrollSpeed = 0;
    static constexpr size_t kScrollWait = 1;
    std::array<QLabel *, 2> Label1{};
    CheckBox *Check2 = nullptr;

    // ---- buttons ----
    QPushButton *Command4 = nullptr; // "設定..."
    QPushButton *Command8 = nullptr; // version
    CheckBox *Check4 = nullptr;      // ">>" preview pane

    // ---- ticket preview ----
    QLabel *Label4 = nullptr;
    PreviewPane *picSeirikenPrev = nullptr;
    ComboList *Combo1 = nullptr;
    QMenu *MnuHide = nullptr;
    QAction *MnuHideCopy = nullptr;

    // ---- operations ----
    void Frame1_DblClick(int index);
    void CommandButton1_Click(int key);
    void List2_Click(int index);
    void List3_Click(int index);
    void RouteReset(int index); // Command1(index) click
    void DispData(int16_t stop);
    void StepStop(int16_t direction);
    // Shows and plays what a route operation of the session gives, in order.
    // A board refresh that another one overtakes at its pending-event point
    // (a step or reset run from there) is not finished: the board keeps the
    // newer refresh's fares and name together; a display clear run there
    // keeps the board blank. A refresh whose route moved on since the list
    // was made (at the reset's lamp test) shows the stop as it is when its
    // turn comes, and nothing while the display is cleared.
    void playRoute(RouteSteps steps);
    void Option4_Click(int index); // backlight
    int chosenBacklight() const;
    void Check1_Click(); // display clear
    void HScroll1_Change(int index);
    void Check4_Click();
    // The preview pane takes the plug-in's size; the company list stays
    // beneath it, inside the panel.
    void setPreviewSizeTwips(int widthTwips, int heightTwips);
    void Command4_Click();
    void Command8_Click();
    void MnuHideCopy_Click();
    // Asks before closing; returns true when the program is to end.
    bool ConfirmExit();
    // What a confirmed exit does, without asking: blanks the stop name,
    // closes the sounds, releases the speech engine, saves the settings and
    // ends the program, with exit status 1 when the settings were not saved.
    // An exit from outside (a signal, the session's end) reports a failed
    // save on standard error instead of in a box. Runs once; later calls do
    // nothing.
    enum class ExitCause { Confirmed, Outside };
    void ShutDown(ExitCause cause = ExitCause::Confirmed);
    // The program's exit status once ShutDown ran: 0, or 1 after a failed save.
    int exitStatus() const { return exitStatus_; }

    // ---- announcement tape ----
    void InitTape();
    void ReleaseTape();
    // Cuts off the announcement being spoken and speaks text.
    void SpeakTapeLine(const QString &text);
    void StopTape();
    void ShowVoiceDlg();
    void cmdTapeNext_Click();
    void cmdTapeBack_Click();
    void cmdTapeStop_Click();
    void cmdTapeSet_Click();

    // The version box text.
    static QString versionText();

    // Position in twips, as the settings file keeps it.
    double leftTwips() const;
    double topTwips() const;
    void setLeftTwips(double twips);
    void setTopTwips(double twips);

    // The stop name of the current row (empty before any route was loaded).
    QString currentStopName() const;

    // Writes the settings file at exit (set by the settings module); false
    // when it was not saved. fromOutside: the failure goes to standard error.
    std::function<bool(bool fromOutside)> saveSettings;
    // What ConfirmExit does after Yes (tests replace it; default quits the program).
    std::function<void()> endProgram;

  protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

  private:
    void applyRouteStep(const RouteStep &step);
    void showBacklight(const BacklightView &backlight);
    void lockForClear(bool cleared);
    void switchTapeGroup(bool on);
    // Board refreshes started by playRoute so far.
    int refreshesStarted_ = 0;
    void buildEntryPanels();
    void buildKeyboard();
    void applyPanelWidth();
    // Where the options dialog opens (the same place every time).
    void placeOptionsDialog();
    // Where the panel stood before the preview pane was unfolded, and where
    // unfolding put it.
    std::optional<QPoint> foldedPlace_;
    std::optional<QPoint> unfoldedPlace_;
    void updateKeypadKeys();
    std::unique_ptr<SpeechEngine> engine_;
    bool shutDown_ = false;
    int exitStatus_ = 0;
    std::vector<QShortcut *> keypadKeys_;
};

// The years of the version box's credit: the first year alone while it is
// the current one, else the range up to the current year.
QString creditYears(int first, int current);
// The year the program was first released.
inline constexpr int kFirstYear = 2026;

} // namespace k73
