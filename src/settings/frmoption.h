#pragma once
// The options dialog "オプション", where the operator edits the options.
// Created hidden at start-up and shown modally on "設定...". It shows the
// options the application holds (settings/optionsmodel.h) and hands back the
// record it applied when it closes, by "OK", by its window frame or by Esc;
// nothing outside the dialog reads its controls.

#include "fare/boardview.h"
#include "platform/controls.h"
#include "platform/seam.h"
#include "settings/settingsrecord.h"
#include "ticket/ticketplugin.h"

#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include <array>
#include <functional>

namespace k73 {

class M_Degit;

class FrmOption : public QDialog {
    Q_OBJECT
  public:
    explicit FrmOption(QWidget *parent = nullptr);
    ~FrmOption() override;

    // Load handler: fills the lists and gives them their first choices.
    void Form_Load();
    void AddComboItem();

    // Puts the option sections of record into the controls, in the order of
    // the settings transfer: every assignment that changes a control runs its
    // handler as the operator's action would, and a value a control refuses
    // throws its Failure, leaving the controls after it as they were.
    // panelsLoaded runs once the panel pictures' controls hold their new
    // values, before the digit colours (the program re-applies the backlight
    // there). The plug-in's information is not read here (SetPlgin).
    void loadOptions(const SettingsRecord &record, const std::function<void()> &panelsLoaded = {});
    // record with its option sections taken from the controls. Reading has no
    // side effects.
    SettingsRecord storeOptions(SettingsRecord record = {}) const;

    // ---- page buttons and pages ----
    std::array<OptionButton *, 6> Option1{};
    std::array<QGroupBox *, 6> Frame1{};
    // Pages of Option1 and Frame1, in button order.
    static constexpr size_t kPageFolders = 0;
    static constexpr size_t kPagePanel = 1;
    static constexpr size_t kPageDigits = 2;
    static constexpr size_t kPageStopName = 3;
    static constexpr size_t kPageSounds = 4;
    static constexpr size_t kPageTicket = 5;
    QPushButton *Command4 = nullptr; // "OK"

    // ---- page 0: data folders ----
    std::array<QLabel *, 2> Label3{};
    std::array<QLineEdit *, 2> Text2{};
    std::array<QPushButton *, 2> Command3{};
    std::array<QPushButton *, 2> Command10{};
    // Text2, Command3 (choose) and Command10 (open): the two data folders.
    static constexpr size_t kFareFolder = 0;
    static constexpr size_t kTapeFolder = 1;

    // ---- page 1: panel pictures and ticket numbers ----
    CheckBox *Check1 = nullptr;
    QGroupBox *Frame3 = nullptr;
    QLabel *Label15 = nullptr;
    std::array<QLabel *, 6> Label4{}; // 1..5 used
    std::array<ColorButton *, 3> Command5{};
    ComboList *Combo2 = nullptr;
    CheckBox *Check2 = nullptr;
    QGroupBox *Frame4 = nullptr;
    std::array<OptionButton *, 8> Option3{};
    // Option3: the panel pictures, chosen automatically or each on its own;
    // then per backlight state the built-in picture or a user file.
    static constexpr size_t kPanelAuto = 0;
    static constexpr size_t kPanelEach = 1;
    static constexpr size_t kPanelOn1User = 2;
    static constexpr size_t kPanelOn1Builtin = 3;
    static constexpr size_t kPanelOn2Builtin = 4;
    static constexpr size_t kPanelOn2User = 5;
    static constexpr size_t kPanelOffUser = 6;
    static constexpr size_t kPanelOffBuiltin = 7;
    // Command5, txtSelectPanel, Command6 and Frame6 are indexed by the
    // backlight state (kBacklightOff, kBacklightOn1, kBacklightOn2).
    std::array<QGroupBox *, 3> Frame6{};
    std::array<QLineEdit *, 3> txtSelectPanel{};
    std::array<QPushButton *, 3> Command6{};
    std::array<QLabel *, 2> Label5{}; // 1 used

    // ---- page 2: digit elements and information numbers ----
    std::array<QGroupBox *, 2> Frame5{};
    std::array<QLabel *, 4> Label6{};
    std::array<ColorButton *, 3> Command8{};
    // Command8: the digit colours.
    static constexpr size_t kDigitBack = 0;
    static constexpr size_t kDigitUnlit = 1;
    static constexpr size_t kDigitLit = 2;
    M_Degit *M_Degit1 = nullptr;
    std::array<CheckBox *, 5> Check3{};
    std::array<ComboList *, 5> Combo4{};
    // Check3 and Combo4 0 to 3: the information numbers (check and display
    // list); Check3(4) counts the stop position from 0, Combo4(4) is the
    // fare-table column of the column value.
    static constexpr size_t kInfoStop = 0;
    static constexpr size_t kInfoSeiri = 1;
    static constexpr size_t kInfoRoute = 2;
    static constexpr size_t kInfoColumn = 3;
    static constexpr size_t kInfoStopFrom0 = 4;
    static constexpr size_t kInfoColumnNo = 4;
    QLabel *Label7 = nullptr;
    // The fare displays' digits: 3, 4, automatic (list positions in the
    // order of FareDigits). A per-user choice, kept outside the settings
    // file; the program loads it and takes it back when the dialog closes.
    QLabel *lblFareDigits = nullptr;
    ComboList *cboFareDigits = nullptr;
    FareDigits fareDigits() const;
    void setFareDigits(FareDigits digits);

    // ---- page 3: stop-name display ----
    std::array<QLabel *, 2> Label8{};
    std::array<ColorButton *, 2> Command9{};
    // Command9: the stop-name colours.
    static constexpr size_t kChimeiBack = 0;
    static constexpr size_t kChimeiFore = 1;
    QLabel *Label9 = nullptr;
    ComboList *Combo3 = nullptr;
    CheckBox *Check4 = nullptr;

    // ---- page 4: sounds (there is no index 2) ----
    std::array<QLabel *, 12> Label1{};
    std::array<QLineEdit *, 11> txtSelectSound{};
    std::array<QPushButton *, 11> cmdSelectSound{};
    // txtSelectSound and cmdSelectSound: the sound files.
    static constexpr size_t kSndRoute = 0; // "系統設定時のサウンド："
    static constexpr size_t kSndReset = 1; // "リセット時のサウンド："
    static constexpr size_t kSndTape = 3;  // before an announcement, always
    static constexpr size_t kSndTape1 = 4; // before an announcement, by its flag 1 to 3
    static constexpr size_t kSndTape2 = 5;
    static constexpr size_t kSndTape3 = 6;
    static constexpr size_t kSndStep = 7;  // stepping, always
    static constexpr size_t kSndStep1 = 8; // stepping, by the column's value 1 to 3
    static constexpr size_t kSndStep2 = 9;
    static constexpr size_t kSndStep3 = 10;
    std::array<OptionButton *, 2> Option5{};
    std::array<QGroupBox *, 2> Frame2{};
    QGroupBox *Frame8 = nullptr;
    QGroupBox *Frame9 = nullptr;
    std::array<OptionButton *, 2> Option6{};
    std::array<OptionButton *, 4> Option2{};
    // Option2: which sound, for stepping and before an announcement.
    static constexpr size_t kStepAlways = 0;
    static constexpr size_t kStepByColumn = 1;
    static constexpr size_t kTapeAlways = 2;
    static constexpr size_t kTapeByFlag = 3;
    // Option6 (stepping) and Option7 (announcement): the sound played to its
    // end first, or while the next thing runs.
    static constexpr size_t kSoundSync = 0;
    static constexpr size_t kSoundAsync = 1;
    std::array<OptionButton *, 2> Option7{};
    ComboList *Combo1 = nullptr;

    // ---- page 5: ticket preview ----
    CheckBox *chkUseSeiriPrev = nullptr;
    QGroupBox *Frame10 = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *txtSeiriPlgDir = nullptr;
    QPushButton *Command1 = nullptr;
    QPushButton *Command11 = nullptr;
    QLabel *Label11 = nullptr;
    QListWidget *List1 = nullptr;
    QLabel *Label13 = nullptr;
    QPlainTextEdit *txtPlginComment = nullptr;
    QGroupBox *Frame7 = nullptr;
    std::array<OptionButton *, 3> Option4{};
    // Option4: the ticket date.
    static constexpr size_t kDatePrint = 0;
    static constexpr size_t kDateRoute = 1;
    static constexpr size_t kDateFixed = 2;
    QLabel *Label14 = nullptr;
    QLabel *Label10 = nullptr;
    QPushButton *Command7 = nullptr;

    // The custom colours of every colour dialog (kept in the settings file
    // with the options).
    CustomColors customColors{};

    // Handlers.
    QString GetPathString();
    void GetBtnColor(ColorButton *objBtn);
    void Option1_Click(int index);
    void Option5_Click(int index);
    void Command3_Click(int index);
    void Command10_Click(int index);
    void cmdSelectSound_Click(int index);
    void Command6_Click(int index);
    void Command8_Click(int index);
    void Check1_Click();
    void Check3_Click(int index);
    void Option3_Click(int index);
    void Command4_Click();
    void Command7_Click();
    void chkUseSeiriPrev_Click();

    // ---- ticket plug-in (page 5) ----
    // Shows what the plug-in can print and its notes, sizes the panel's
    // preview pane and offers its companies to the panel's list. 0 when the
    // name is empty or the file is not a valid plug-in (nothing changes then),
    // 2 on success.
    int32_t SetPlgin(const QString &strFileName);
    void Command1_Click();  // choose a plug-in
    void Command11_Click(); // clear the plug-in

  signals:
    // "OK" was pressed, or the dialog was closed by its window frame or by
    // Esc: options (its option sections) are what the controls hold, to be
    // taken and applied to the board and the panel. Raised before the dialog
    // hides.
    void applied(const k73::SettingsRecord &options);

    // The control panel's part of a plug-in choice; the application connects
    // them to the panel. The company list is to be emptied; the preview pane
    // is to take this size; the plug-in's companies are to be added to the list.
    void ticketCompaniesCleared();
    void ticketPreviewSized(int widthTwips, int heightTwips);
    void ticketCompaniesOffered(const QString &plugin);

  public slots:
    // Esc: closes the dialog the way its window frame does, applying.
    void reject() override;

  protected:
    void closeEvent(QCloseEvent *event) override;

  private:
    void buildPage0(QGroupBox *page);
    void buildPage1(QGroupBox *page);
    void buildPage2(QGroupBox *page);
    void buildPage3(QGroupBox *page);
    void buildPage4(QGroupBox *page);
    void buildPage5(QGroupBox *page);
};

// The capability lines of List1 for a plug-in, in list order.
QStringList plgInfoLines(const PlgInfo &info);

// The entry texts of the ticket-number style list, in list order.
QStringList seiriNumStyleEntries();

} // namespace k73
