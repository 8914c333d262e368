#include "board/form1.h"

#include "board/builtinpanel.h"
#include "elements/chimeictl.h"
#include "elements/mdegit.h"
#include "platform/failure.h"
#include "platform/seam.h"
#include "platform/twips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>

namespace k73 {
namespace {

// Label typeface: the nearest proportional Japanese gothic to the original's.
constexpr const char *kLabelFamily = "IPAPGothic";

int pointsToPixels(double points) {
    return static_cast<int>(points * 96.0 / 72.0 + 0.5);
}

QFont labelFont(double points) {
    QFont f(QString::fromLatin1(kLabelFamily));
    f.setPixelSize(pointsToPixels(points));
    return f;
}

QString toFullWidth(const QString &s) {
    QString out;
    for (QChar c : s) {
        if (c.unicode() >= 0x21 && c.unicode() <= 0x7E)
            out += QChar(c.unicode() - 0x21 + 0xFF01);
        else if (c == QLatin1Char(' '))
            out += QChar(0x3000);
        else
            out += c;
    }
    return out;
}

} // namespace

QString seiriNumberText(int number, bool leadingZero) {
    QString plain =
        leadingZero ? QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0')) : QString::number(number);
    return toFullWidth(plain);
}

void setLabelColor(QLabel *label, int32_t color) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
    label->setPalette(pal);
}

QString seiriLabel1Word(int style) {
    switch (style) {
    case 2:
    case 3: return QStringLiteral("な し");
    case 4:
    case 5: return QStringLiteral("無 券");
    case 6:
    case 7: return QStringLiteral("券なし");
    case 8:
    case 9: return QStringLiteral("券無し");
    default: return QString();
    }
}

Form1::Form1(QWidget *parent, const BoardModel &model)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), model_(model) {
    setFixedSize(clientSize());
    setAttribute(Qt::WA_OpaquePaintEvent);

    ChimeiCtl = new ChimeiCtl_B(this);
    ChimeiCtl->setGeometry(kChimeiRect);
    // The board's instance is laid out with a light orange dot colour.
    ChimeiCtl->restoreLayout({{QStringLiteral("ForeColor"), 8438015}});

    Degit.assign(static_cast<size_t>(displays()) + 1, nullptr);
    lblSeiriNum.assign(static_cast<size_t>(displays()) + 1, nullptr);
    for (int i = 1; i <= displays(); ++i) {
        auto *d = new M_Degit(this);
        d->restoreLayout({{QStringLiteral("Keta"), 3},
                          {QStringLiteral("DegitSize"), 2},
                          {QStringLiteral("DegitStyle"), 1}});
        d->setGeometry(fareDisplayRect(i));
        connect(d, &M_Degit::DblClick, this, [this, i] { Degit_DblClick(i); });
        Degit[static_cast<size_t>(i)] = d;

        auto *l = new QLabel(this);
        l->setGeometry(seiriLabelRect(i));
        l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        l->setAttribute(Qt::WA_TranslucentBackground);
        l->setAutoFillBackground(false);
        l->setFont(labelFont(17.25));
        lblSeiriNum[static_cast<size_t>(i)] = l;
    }

    // Hidden spares, never used.
    Degit[0] = new M_Degit(this);
    Degit[0]->setGeometry(140, 2, 52, 20);
    Degit[0]->hide();
    lblSeiriNum[0] = new QLabel(this);
    lblSeiriNum[0]->setGeometry(79, 3, 52, 16);
    lblSeiriNum[0]->hide();

    // The clock: hours and minutes, hidden in this model.
    for (int j = 0; j < 2; ++j) {
        auto *t = new M_Degit(this);
        t->restoreLayout({{QStringLiteral("Keta"), 2}});
        t->setGeometry(j == 0 ? 363 : 390, 2, 26, 20);
        t->hide();
        TimeDegit[static_cast<size_t>(j)] = t;
    }

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &Form1::Timer1_Timer);

    setPicture(drawBuiltinPanel(model_));
    installZoomKeys();
}

void Form1::setPicture(const QImage &image) {
    picture_ = image;
    update();
}

void paintBoardBackground(QPainter &p, const QRect &rect, const QImage &picture) {
    // A picture smaller than the window leaves the rest grey.
    p.fillRect(rect, QColor(212, 208, 200));
    if (!picture.isNull())
        p.drawImage(0, 0, picture);
}

void Form1::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paintBoardBackground(p, rect(), picture_);
}

void Form1::mousePressEvent(QMouseEvent *event) {
    // Only a left press on the board's own surface drags it; presses on the
    // elements (fare displays, labels, stop name) do not.
    if (event->button() != Qt::LeftButton || event->buttons() != Qt::LeftButton ||
        !onOwnSurface(event->position().toPoint())) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (QWidget *grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    // The drag starts once the pointer has moved: a window manager's move
    // begun at the press itself outlives a release that comes at once (a
    // click sent by a macro key), and the board then follows the pointer.
    drag_ = Drag::Pressed;
    dragFrom_ = event->globalPosition().toPoint();
    dragOrigin_ = pos();
    event->accept();
}

WindowMoveStart Form1::startSystemMove() {
    if (systemMove)
        return systemMove();
    // From the press, so that the point pressed stays under the pointer.
    return startWindowMove(windowHandle(), dragFrom_);
}

void Form1::cancelSystemMove() {
    if (systemMoveCancel)
        systemMoveCancel();
    else
        cancelWindowMove(windowHandle());
}

void Form1::mouseMoveEvent(QMouseEvent *event) {
    if (drag_ == Drag::None || drag_ == Drag::Handed || drag_ == Drag::Released ||
        !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint at = event->globalPosition().toPoint();
    if (drag_ == Drag::Pressed) {
        if ((at - dragFrom_).manhattanLength() < QApplication::startDragDistance()) {
            event->accept();
            return;
        }
        // The window manager drags the board as by a title bar. Without one
        // (or where the platform refuses), the board follows the mouse
        // itself. Where the button is up again on the display, the press's
        // release went by: a release the program never got (a window
        // manager's click to focus took it on a busy machine, and the toolkit
        // still believes the button held) or a drag read only once it ended.
        // The board stays where it is, however the pointer moves on.
        switch (startSystemMove()) {
        case WindowMoveStart::Handed: drag_ = Drag::Handed; break;
        case WindowMoveStart::Refused: drag_ = Drag::Following; break;
        case WindowMoveStart::Released: drag_ = Drag::Released; break;
        }
        if (drag_ != Drag::Following) {
            event->accept();
            return;
        }
    }
    move(dragOrigin_ + at - dragFrom_);
    event->accept();
}

void Form1::mouseReleaseEvent(QMouseEvent *event) {
    if (drag_ != Drag::None && event->button() == Qt::LeftButton) {
        // A window manager moving the board holds the pointer and takes the
        // release itself. A release that still comes here went by before
        // its move began (or it refused the move): the move, waiting for a
        // release that will not come, is called off.
        if (drag_ == Drag::Handed)
            cancelSystemMove();
        drag_ = Drag::None;
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void Form1::closeEvent(QCloseEvent *event) {
    // The board has no close control: the program ends only through the
    // control panel's exit question.
    event->ignore();
}

void Form1::setFareDigits(int digits) {
    if ((digits != 3 && digits != 4) || digits == fareDigits_)
        return;
    fareDigits_ = digits;
    for (int i = 1; i <= displays(); ++i) {
        M_Degit *d = Degit[static_cast<size_t>(i)];
        // The cell keeps its width either way.
        const int width = d->width();
        if (digits == 4) {
            d->setFitWidth(width);
            d->setKeta(4);
        } else {
            d->setKeta(3);
            d->setFitWidth(0);
        }
    }
}

void Form1::showView(const BoardView &view) {
    setFareDigits(view.digits);
    for (int d = 1; d <= std::min(view.displays(), displays()); ++d) {
        M_Degit *degit = Degit[static_cast<size_t>(d)];
        switch (view.content(d)) {
        case DisplayContent::Unchanged: break;
        case DisplayContent::LampTest: degit->ResetDegit(true); break;
        case DisplayContent::Blank: degit->ResetDegit(false); break;
        default: degit->setValue(view.value(d));
        }
    }
}

void Form1::InitFareDegits() {
    for (int i = 1; i <= displays(); ++i) {
        Degit[static_cast<size_t>(i)]->setDegitStyle(1);
        Degit[static_cast<size_t>(i)]->ResetDegit(false);
    }
}

void Form1::InitBuiltinPanels() {
    imgRes[kBacklightOff] = drawBuiltinPanel(model_);
    setPicture(imgRes[kBacklightOff]);
    imgRes[kBacklightOn1] = imgRes[kBacklightOff];
    imgRes[kBacklightOn2] = imgRes[kBacklightOff];
}

void Form1::applyLook(const BoardLook &look) {
    for (int i = 1; i <= displays(); ++i)
        lblSeiriNum[static_cast<size_t>(i)]->setVisible(look.showLabels);
    SeirikenNumSet(look.labelStyle, look.labelLeadingZero);
    for (int i = 1; i <= displays(); ++i)
        setLabelColor(lblSeiriNum[static_cast<size_t>(i)], look.labelColor);
    for (int i = 1; i <= displays(); ++i) {
        M_Degit *d = Degit[static_cast<size_t>(i)];
        d->setBackColor(look.digitBackColor);
        d->setBaseForeColor(look.digitBaseForeColor);
        d->setDegitForeColor(look.digitForeColor);
    }
    for (M_Degit *t : TimeDegit) {
        t->setBackColor(look.digitBackColor);
        t->setBaseForeColor(look.digitBaseForeColor);
        t->setDegitForeColor(look.digitForeColor);
    }
    ChimeiCtl->setBackColor(look.chimeiBackColor);
    ChimeiCtl->setForeColor(look.chimeiForeColor);
    ChimeiCtl->setFontMode(look.chimeiFontMode);
    ChimeiCtl->setFontBold(look.chimeiFontBold);
}

void Form1::SeirikenNumSet(int16_t style, int16_t leadingZero) {
    try {
        QString word;
        if (style >= 2 && style <= 11)
            word = seiriLabel1Word(style);
        QLabel *first = lblSeiriNum[1];
        if (style < 2) {
            first->setFont(labelFont(17));
            first->move(first->x(), 18);
        } else {
            first->setText(word);
            first->setFont(labelFont(13));
            first->move(first->x(), 20);
        }
        if (style < 0 || style > 11)
            return;
        const bool zero = leadingZero != 0;
        if (style == 0 || style == 1) {
            const int base = style == 0 ? 1 : 0;
            for (int i = 1; i <= displays(); ++i)
                lblSeiriNum[static_cast<size_t>(i)]->setText(seiriNumberText(base + i - 1, zero));
        } else {
            const int base = style % 2 == 0 ? 1 : 2;
            for (int i = 2; i <= displays(); ++i)
                lblSeiriNum[static_cast<size_t>(i)]->setText(seiriNumberText(base + i - 2, zero));
        }
    } catch (const Failure &f) {
        seam().messageBox(this, {QStringLiteral("エラーです！\r\n\r\nコード：%1\r\n\r\n内容：%2\r\n\r\n"
                                                "モジュール：IniIO-SeirikenNumSet( )")
                                     .arg(f.number())
                                     .arg(f.description()),
                                 QStringLiteral("エラー！"), MsgButtons::Ok, MsgIcon::Critical});
    }
}

void Form1::Timer1_Timer() {
    if (inBlockingWait())
        return;
    const QString t = seam().now().toString(QStringLiteral("HH:mm:ss"));
    TimeDegit[kClockHours]->setValue(t.left(2).toInt());
    TimeDegit[kClockMinutes]->setValue(t.mid(3, 2).toInt());
}

void Form1::Degit_DblClick(int index) {
    M_Degit *d = Degit[static_cast<size_t>(index)];
    if (!d->UserSet())
        return;
    emit digitDialogShown(true);
    if (d->ShowSetDlg() == 1) {
        const int16_t zero = d->ZeroMode();
        const int16_t shift = d->Shift();
        const int16_t fill = d->FillZero();
        for (int j = 1; j <= displays(); ++j) {
            M_Degit *e = Degit[static_cast<size_t>(j)];
            const QVariant v = e->Value();
            e->setShift(shift);
            e->setFillZero(fill);
            e->setZeroMode(zero);
            e->setValue(v);
        }
        emit digitFormatsChanged();
    }
    emit digitDialogShown(false);
}

double Form1::leftTwips() const {
    return pixelsToTwips(x());
}
double Form1::topTwips() const {
    return pixelsToTwips(y());
}
void Form1::setLeftTwips(double twips) {
    move(twipsToPixels(twips), y());
}
void Form1::setTopTwips(double twips) {
    move(x(), twipsToPixels(twips));
}

} // namespace k73
