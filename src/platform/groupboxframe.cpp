#include "platform/groupboxframe.h"

#include <QApplication>
#include <QGroupBox>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <qdrawutil.h>

#include <algorithm>

namespace k73 {
namespace {

// Where Qt keeps Fusion's group-box frame, and how Fusion places it: the
// frame starts this far below a box without a title or check box, and as far
// below the title line (or the check box, where it is higher) of any other.
const char *const kFramePicture = ":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png";
constexpr int kFrameTopMargin = 3;
constexpr int kFrameBorder = 6;

class GroupBoxFrameStyle : public QProxyStyle {
  public:
    GroupBoxFrameStyle(QStyle *fusion, QPixmap frame) : QProxyStyle(fusion), frame_(std::move(frame)) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override {
        if (element != PE_FrameGroupBox || !option || !painter) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const auto *box = qobject_cast<const QGroupBox *>(widget);
        const int top =
            box && !box->isCheckable() && box->title().isEmpty()
                ? kFrameTopMargin
                : std::max(pixelMetric(PM_ExclusiveIndicatorHeight), option->fontMetrics.height()) +
                      kFrameTopMargin;
        qDrawBorderPixmap(painter, option->rect.adjusted(0, top, 0, 0),
                          QMargins(kFrameBorder, kFrameBorder, kFrameBorder, kFrameBorder), frame_);
    }

  private:
    QPixmap frame_;
};

} // namespace

void useOwnGroupBoxFrame() {
    if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        return;
    // The built-in reader only: no plug-in is asked.
    QImageReader reader(QString::fromLatin1(kFramePicture), "png");
    reader.setAutoDetectImageFormat(false);
    const QImage frame = reader.read();
    if (frame.isNull())
        return;
    QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    if (!fusion)
        return;
    QApplication::setStyle(new GroupBoxFrameStyle(fusion, QPixmap::fromImage(frame)));
}

} // namespace k73
