// Route and section entry, the route reset, the board refresh and stepping.

#include "app/frmctl.h"

#include "app/preview.h"
#include "app/windows.h"
#include "board/form1.h"
#include "elements/chimeictl.h"
#include "elements/mdegit.h"
#include "fare/boardview.h"
#include "fare/farefile.h"
#include "fare/faretable.h"
#include "media/mtape.h"
#include "media/sndapi.h"
#include "platform/seam.h"
#include "settings/frmoption.h"

namespace k73 {
namespace {

// The numeric value of a digit text; an empty text is 0.
long long numericValue(const QString &text) {
    bool ok = false;
    long long v = text.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

QString chosenDigit(const QListWidget *list) {
    const QListWidgetItem *item = list->currentItem();
    return item && item->isSelected() ? item->text() : QString();
}

} // namespace

QString FrmCtl::currentStopName() const {
    const int row = routeState().StopIndex + 1;
    if (row < 1 || row > FareTable::rowCount())
        return QString();
    return fareTable().row(row).StopName;
}

void FrmCtl::CommandButton1_Click(int key) {
    FrmOption &opt = frmOption();
    SndPlay(opt.txtSelectSound[FrmOption::kSndReset]->text(), QStringLiteral("S1"), 0, 0);
    if (key == 10) {
        KeypadTarget = true;
        Label2[kRouteText]->clear();
    } else if (key == 11) {
        KeypadTarget = false;
        Label2[kSectionText]->clear();
    } else if (key >= 0 && key <= 9) {
        QLabel *target = KeypadTarget ? Label2[kRouteText] : Label2[kSectionText];
        const int limit = KeypadTarget ? 5 : 3;
        if (target->text().size() < limit)
            target->setText(target->text() + QString::number(key));
    }
}

void FrmCtl::List2_Click(int) {
    SndPlay(frmOption().txtSelectSound[1]->text(), QStringLiteral("S1"), 0, 0);
}

void FrmCtl::List3_Click(int) {
    SndPlay(frmOption().txtSelectSound[0]->text(), QStringLiteral("S1"), 0, 0);
}

void FrmCtl::RouteReset(int index) {
    FrmOption &opt = frmOption();
    Form1 &board = form1();
    RouteState &rs = routeState();

    // Both files are looked up with the one folder helper, so a folder
    // written with a trailing backslash finds both.
    const QString fareDir = opt.Text2[FrmOption::kFareFolder]->text();
    const QString tapeDir = opt.Text2[FrmOption::kTapeFolder]->text();
    SndPlay(opt.txtSelectSound[FrmOption::kSndRoute]->text(), QStringLiteral("S1"), 0, 0);

    // A refused route leaves the running one whole: its number and start
    // section too, which the refresh of its next step reads (a start section
    // beyond the display count would freeze every fare display).
    const QString runningRoute = rs.RouteText;
    const int16_t runningSection = rs.StartSection;

    QString sectionText;
    if (index == 1) {
        rs.RouteText = Label2[kRouteText]->text();
        sectionText = Label2[kSectionText]->text();
    } else {
        buildDigitLists();
        QString route;
        for (QListWidget *l : List2)
            route += chosenDigit(l);
        rs.RouteText = route;
        for (QListWidget *l : List3)
            sectionText += chosenDigit(l);
    }
    long long section = numericValue(sectionText);
    if (section == 0)
        section = 1;
    if (section > 300)
        section = 300;
    rs.StartSection = static_cast<int16_t>(section);

    const QString route = QString::number(numericValue(rs.RouteText));
    LoadTapeData(tapeDir, route);
    if (!LoadFareFile(FareFilePath(fareDir, rs.RouteText), this)) {
        rs.RouteText = runningRoute;
        rs.StartSection = runningSection;
        return;
    }

    board.ChimeiCtl->SetChimei(QStringLiteral("系統選別中"));
    for (int i = 1; i <= 12; ++i)
        board.Degit[static_cast<size_t>(i)]->ResetDegit(true);
    seam().doEvents();
    seam().blockingWait(3000);
    for (int i = 1; i <= 12; ++i)
        board.Degit[static_cast<size_t>(i)]->setValue(0);

    Command2[kStepBack]->setEnabled(true);
    Command2[kStepNext]->setEnabled(true);
    Check1->setEnabled(true);

    if (opt.Option4[FrmOption::kDatePrint]->value() != 0 || opt.Option4[FrmOption::kDateRoute]->value() != 0)
        rs.RouteDate = seam().now().date().toString(QStringLiteral("MM-dd-yyyy"));
    else
        rs.RouteDate = opt.Label10->text();

    DispData(static_cast<int16_t>(rs.StopIndex + 1));
}

BoardOptions FrmCtl::boardOptions() const {
    const FrmOption &opt = frmOption();
    // Each information number's check box and display list share an index.
    auto choice = [&opt](size_t info) {
        return InfoNumberChoice{opt.Check3[info]->value() == 1, opt.Combo4[info]->listIndex()};
    };
    BoardOptions o;
    o.lateNight = Check2->value() == 1;
    o.stopPosition = choice(FrmOption::kInfoStop);
    o.stopPositionFromZero = opt.Check3[FrmOption::kInfoStopFrom0]->value() == 1;
    o.ticketNumber = choice(FrmOption::kInfoSeiri);
    o.routeNumber = choice(FrmOption::kInfoRoute);
    o.columnValue = choice(FrmOption::kInfoColumn);
    o.column = opt.Combo4[FrmOption::kInfoColumnNo]->listIndex();
    return o;
}

void FrmCtl::DispData(int16_t stop) {
    if (stop < 1 || stop > FareTable::rowCount())
        return;
    Form1 &board = form1();
    const BoardView view = computeBoardView(fareTable(), routeState(), stop, boardOptions());
    for (int d = 1; d <= BoardView::kDisplays; ++d)
        if (view.content(d) != DisplayContent::Unchanged)
            board.Degit[static_cast<size_t>(d)]->setValue(view.value(d));

    SeirikenPreviewStep(stop);
    seam().doEvents();
    board.ChimeiCtl->SetChimei(view.stopName);
}

void FrmCtl::StepStop(int16_t direction) {
    RouteState &rs = routeState();
    if (direction == 0) {
        if (rs.StopIndex <= 0)
            return;
        --rs.StopIndex;
    } else {
        if (rs.StopIndex + 1 >= rs.RowCount)
            return;
        ++rs.StopIndex;
    }
    FrmOption &opt = frmOption();
    QString sound;
    bool play = true;
    if (opt.Option2[FrmOption::kStepAlways]->value() != 0) {
        sound = opt.txtSelectSound[FrmOption::kSndStep]->text();
    } else {
        const int col = opt.Combo1->listIndex();
        const int v = col >= 0 && col < 150 ? fareTable().row(rs.StopIndex + 1).Fare(col + 1) : 0;
        if (v >= 1 && v <= 3)
            sound = opt.txtSelectSound[FrmOption::kSndStep + static_cast<size_t>(v)]->text();
        else
            play = false;
    }
    if (play)
        SndPlay(sound, QStringLiteral("S2"), opt.Option6[FrmOption::kSoundSync]->value() != 0 ? 1 : 0, 0);
    DispData(static_cast<int16_t>(rs.StopIndex + 1));
}

} // namespace k73
