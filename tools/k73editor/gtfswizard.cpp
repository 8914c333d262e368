/*
 * Turns a bus feed into route files over three pages. Loading a feed fills a tree of routes and
 * stop patterns; selecting a pattern converts one of its trips into a fare table and previews it;
 * finishing writes the reading dictionary, the announcement file and the fare file in that order,
 * taking back earlier writes when a later one fails. The steps share files_, feed_ and
 * conversion_: converting needs a loaded feed, and writing needs both feed and conversion.
 * validateCurrentPage drives the sequence, since Next and Finish go ahead only when the current
 * page's step returns true.
 */
#include "gtfswizard.h"
#include "detach.h"

#include "faregridmodel.h"
#include "routefiles.h"

#include "fare/farefile.h"
#include "media/readingdictionary.h"
#include "platform/seam.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWizardPage>

namespace k73editor {

namespace gtfs = k73::gtfs;

namespace {

// QWizard by default starts at the lowest page id and goes on to the next higher one, so these
// values set the page order as well as the cases in validateCurrentPage.
constexpr int kFeedPage = 0;
constexpr int kPatternPage = 1;
constexpr int kRoutePage = 2;

void tell(QWidget *owner, const QString &text) {
    k73::MessageRequest r;
    r.text = text;
    r.title = QStringLiteral("GTFS-JP の取り込み");
    r.icon = k73::MsgIcon::Warning;
    k73::seam().messageBox(owner, r);
}

// Falls back to the id when the stop is unknown or has no name, so that a pattern's label shows
// something for both ends.
QString stopName(const gtfs::Feed &feed, const QString &id) {
    const auto it = feed.stops.constFind(id);
    return it == feed.stops.constEnd() || it->name.isEmpty() ? id : it->name;
}

} // namespace

GtfsWizard::GtfsWizard(const QString &dataFolder, const QString &readingsPath, QWidget *parent)
    : QWizard(parent), dataFolder_(dataFolder), readingsPath_(readingsPath) {
    setWindowTitle(QStringLiteral("GTFS-JP の取り込み"));
    setOption(QWizard::NoBackButtonOnStartPage);
    setButtonText(QWizard::NextButton, QStringLiteral("次へ(&N) >"));
    setButtonText(QWizard::BackButton, QStringLiteral("< 戻る(&B)"));
    setButtonText(QWizard::FinishButton, QStringLiteral("取り込む(&F)"));
    setButtonText(QWizard::CancelButton, QStringLiteral("キャンセル"));

    // 1: the feed.
    auto *feedPage = new QWizardPage(this);
    feedPage->setTitle(QStringLiteral("フィードを選ぶ"));
    feedPage->setSubTitle(QStringLiteral(
        "GTFS-JP（標準的なバス情報フォーマット）のフォルダーか .zip ファイルを選んでください。"));
    feedPath_ = new QLineEdit(feedPage);
    feedPath_->setObjectName(QStringLiteral("feedPath"));
    auto *folderButton = new QPushButton(QStringLiteral("フォルダー..."), feedPage);
    auto *zipButton = new QPushButton(QStringLiteral("ZIP ファイル..."), feedPage);
    feedState_ = new QLabel(feedPage);
    feedState_->setWordWrap(true);
    auto *row = new QHBoxLayout;
    row->addWidget(feedPath_, 1);
    row->addWidget(folderButton);
    row->addWidget(zipButton);
    auto *feedLayout = new QVBoxLayout(feedPage);
    feedLayout->addLayout(row);
    feedLayout->addWidget(feedState_);
    feedLayout->addStretch();
    connect(folderButton, &QPushButton::clicked, this, [this] {
        const QString dir =
            k73::seam().folderDialog(this, QStringLiteral("GTFS-JP のフォルダーを選んでください"));
        if (!dir.isEmpty())
            feedPath_->setText(dir);
    });
    connect(zipButton, &QPushButton::clicked, this, [this] {
        const QString zip = k73::seam().fileDialog(
            this, {{QStringLiteral("GTFS-JP の ZIP ファイル"), QStringLiteral("*.zip")}},
            QStringLiteral("GTFS-JP の ZIP ファイルを選んでください"));
        if (!zip.isEmpty())
            feedPath_->setText(zip);
    });
    setPage(kFeedPage, feedPage);

    // 2: the route and its stop pattern, with the fare table it gives.
    auto *patternPage = new QWizardPage(this);
    patternPage->setTitle(QStringLiteral("系統と停留所の並びを選ぶ"));
    patterns_ = new QTreeWidget(patternPage);
    patterns_->setObjectName(QStringLiteral("patternTree"));
    patterns_->setHeaderLabels({QStringLiteral("系統"), QStringLiteral("行先"), QStringLiteral("方向"),
                                QStringLiteral("停留所"), QStringLiteral("便数"), QStringLiteral("運行日")});
    patterns_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    problems_ = new QLabel(patternPage);
    problems_->setObjectName(QStringLiteral("problems"));
    problems_->setWordWrap(true);
    problems_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    model_ = new FareGridModel(this);
    grid_ = new QTableView(patternPage);
    grid_->setObjectName(QStringLiteral("previewGrid"));
    grid_->setModel(model_);
    // The preview must stay read-only: writeRoute encodes conversion_, so an edit made in the
    // grid's model would show here but not reach the file.
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto *patternLayout = new QVBoxLayout(patternPage);
    patternLayout->addWidget(patterns_, 2);
    patternLayout->addWidget(problems_);
    patternLayout->addWidget(grid_, 3);
    connect(patterns_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        // Pattern items carry the route id in UserRole and a number from 1 in UserRole + 1. Route
        // headings have no number, so toInt gives 0 and selecting one does nothing. The item is
        // null when the tree has no current item any more.
        if (item && item->data(0, Qt::UserRole + 1).toInt() > 0)
            choosePattern(item->data(0, Qt::UserRole).toString(), item->data(0, Qt::UserRole + 1).toInt());
    });
    setPage(kPatternPage, patternPage);

    // 3: the route number and what to write.
    auto *routePage = new QWizardPage(this);
    routePage->setTitle(QStringLiteral("系統番号を決める"));
    routePage->setSubTitle(QStringLiteral("運賃データ N.hy3 と放送データ NTp.csv を %1 に書き込みます。")
                               .arg(QDir::toNativeSeparators(dataFolder_)));
    number_ = new QSpinBox(routePage);
    number_->setObjectName(QStringLiteral("routeNumber"));
    // The number becomes the file name without padding: 7 gives 7.hy3 and 7Tp.csv.
    number_->setRange(0, 99999);
    number_->setValue(1);
    opening_ = new QCheckBox(QStringLiteral("最初に「この バスは 〜行きです。」を入れる"), routePage);
    opening_->setObjectName(QStringLiteral("openingLine"));
    readings_ = new QCheckBox(QStringLiteral("停留所名の読みを読み辞書に加える"), routePage);
    readings_->setObjectName(QStringLiteral("addReadings"));
    readings_->setChecked(true);
    auto *form = new QFormLayout(routePage);
    form->addRow(QStringLiteral("系統番号:"), number_);
    form->addRow(opening_);
    form->addRow(readings_);
    setPage(kRoutePage, routePage);
}

GtfsWizard::~GtfsWizard() {
    detachChildren(this);
}

// files_ is kept after the feed has been read, because choosePattern still reads the route's fares
// from it and writeRoute the stop readings.
bool GtfsWizard::loadFeed(const QString &path) {
    gtfs::Problem why;
    files_ = gtfs::FeedFiles::open(path, &why);
    feed_.reset();
    if (files_)
        feed_ = gtfs::readFeed(*files_, &why);
    patterns_->clear();
    if (!feed_) {
        feedState_->setText(QStringLiteral("読み込めません: %1").arg(why.japaneseText()));
        return false;
    }
    feedState_->setText(QStringLiteral("%1 系統").arg(feed_->routes.size()));
    for (const gtfs::Route &route : feed_->routes) {
        QStringList names;
        if (!route.shortName.isEmpty())
            names << route.shortName;
        if (!route.longName.isEmpty())
            names << route.longName;
        auto *top = new QTreeWidgetItem(
            patterns_, {QStringLiteral("%1 %2").arg(route.id, names.join(QLatin1Char(' ')))});
        top->setData(0, Qt::UserRole, route.id);
        // Counts from 1 within each route, in the order stopPatterns returns. choosePattern hands
        // this number to patternTrip to find the same pattern again, so both must agree on that
        // order.
        int number = 0;
        for (const gtfs::StopPattern &p : gtfs::stopPatterns(*feed_, route.id)) {
            // The first trip stands for the whole pattern in the headsign, direction and day
            // columns. The front() and back() calls need every pattern to have at least one trip
            // and one stop.
            const gtfs::Trip &first = *p.trips.front();
            const QString days = feed_->serviceDays.value(first.serviceId, first.serviceId);
            auto *item = new QTreeWidgetItem(
                top, {QStringLiteral("%1 → %2").arg(stopName(*feed_, p.stopIds.front()),
                                                    stopName(*feed_, p.stopIds.back())),
                      first.headsign, first.directionId, QString::number(p.stopIds.size()),
                      QString::number(p.trips.size()), days});
            item->setData(0, Qt::UserRole, route.id);
            item->setData(0, Qt::UserRole + 1, ++number);
        }
    }
    patterns_->expandAll();
    return true;
}

// The old conversion and preview are cleared before anything can fail. After a failure the page
// therefore refuses Next, and writeRoute returns at its first check instead of writing the
// previous choice.
bool GtfsWizard::choosePattern(const QString &routeId, int pattern) {
    conversion_.reset();
    model_->setRows({}, QString(), false);
    const gtfs::Trip *trip = feed_ ? gtfs::patternTrip(*feed_, routeId, pattern) : nullptr;
    if (!trip) {
        problems_->setText(QStringLiteral("系統 %1 に並び %2 はありません。").arg(routeId).arg(pattern));
        return false;
    }
    gtfs::Problem why;
    const auto fares = gtfs::readRouteFares(*files_, routeId, &why);
    std::vector<gtfs::Problem> all;
    if (fares)
        conversion_ = gtfs::convertTrip(*feed_, *fares, trip->id, &why, &all);
    if (!conversion_) {
        // When the fares could not be read, convertTrip was not called and the list of problems is
        // empty; the single reason is then in why.
        QStringList lines;
        if (all.empty())
            lines << why.japaneseText();
        for (const gtfs::Problem &p : all)
            lines << p.japaneseText();
        problems_->setText(QStringLiteral("この系統は取り込めません:\n") + lines.join(QLatin1Char('\n')));
        return false;
    }
    QString note = QStringLiteral("便 %1: %2 停留所、整理券 %3 番まで")
                       .arg(trip->id)
                       .arg(conversion_->rows.size())
                       .arg(conversion_->lastTicket);
    // The larger limit is tested first, so at most one note is added: 12000 gives the first, 1200
    // the second, and 999 or less none.
    const int highest = gtfs::highestFare(*conversion_);
    if (highest > 9999)
        note += QStringLiteral(
                    "\n注意: %1 円までの運賃があります。9999 円を超える運賃は4桁の運賃表示にも収まらず、"
                    "「----」と表示されます。")
                    .arg(highest);
    else if (highest > 999)
        note += QStringLiteral("\n注意: %1 円までの運賃があります。運賃表示は4桁になります"
                               "（3桁に固定すると「---」と表示されます）。")
                    .arg(highest);
    problems_->setText(note);
    // Passes a copy, so conversion_ keeps the rows that writeRoute encodes.
    model_->setRows(conversion_->rows, QString(), false);
    return true;
}

// Prepares all contents in memory, asks about overwriting, and only then touches the disk, so a
// refused encoding or a No answer leaves the files as they were. On failure the wizard stays on
// its last page, because validateCurrentPage passes the false on.
bool GtfsWizard::writeRoute() {
    if (!conversion_ || !feed_)
        return false;
    const QString fare = QDir(dataFolder_).filePath(QStringLiteral("%1.hy3").arg(number_->value()));
    const QString tape = tapePathFor(fare);
    QString why;
    const auto fareBytes = k73::encodeFareFile(conversion_->rows, &why);
    if (!fareBytes) {
        tell(this, QStringLiteral("%1 を書けません: %2").arg(QDir::toNativeSeparators(fare), why));
        return false;
    }
    const QByteArray tapeBytes = gtfs::announcementFile(*feed_, *conversion_, opening_->isChecked());
    // Stays empty when the box is off or there are no readings to add; the dictionary file is then
    // neither written nor rolled back.
    std::optional<QByteArray> dictionary;
    if (readings_->isChecked()) {
        gtfs::Problem problem;
        const auto entries = gtfs::stopReadings(*files_, *conversion_, &problem);
        if (entries && !entries->isEmpty()) {
            k73::ReadingDictionary d;
            // Starts from the existing dictionary or, when there is none yet, the bundled one, so
            // that a first import writes more than just this route's stops.
            if (!QFileInfo::exists(readingsPath_) || !k73::ReadingDictionary::load(readingsPath_, d))
                d = k73::ReadingDictionary::bundled();
            QList<k73::ReadingEntry> merged = d.entries();
            for (const k73::ReadingEntry &e : *entries) {
                auto it = std::find_if(merged.begin(), merged.end(),
                                       [&](const k73::ReadingEntry &o) { return o.surface == e.surface; });
                if (it != merged.end())
                    it->reading = e.reading;
                else
                    merged.append(e);
            }
            dictionary = k73::ReadingDictionary(merged).serialize();
        }
    }
    // One existing file of the pair is enough to ask. The dictionary is not part of the question,
    // as it is merged and not replaced by the route's own data.
    if (QFileInfo::exists(fare) || QFileInfo::exists(tape)) {
        k73::MessageRequest r;
        r.title = windowTitle();
        r.text =
            QStringLiteral(
                "系統 %1 のファイルはもうあります。上書きしますか？（前のファイルは .bak として残ります）")
                .arg(number_->value());
        r.buttons = k73::MsgButtons::YesNo;
        r.icon = k73::MsgIcon::Question;
        if (k73::seam().messageBox(this, r) != k73::MsgAnswer::Yes)
            return false;
    }
    // All or nothing: the fare file goes last, so that a route the program
    // finds is always whole; a failure takes back what was written.
    QString tapeBak = tape + QStringLiteral(".bak");
    // Must be read before the announcement file is written, since afterwards that file exists in
    // either case. Without it, a rollback could bring back a .bak left from an earlier import.
    const bool hadTape = QFileInfo::exists(tape);
    if (dictionary) {
        QDir().mkpath(QFileInfo(readingsPath_).absolutePath());
        if (!writeFileSafely(readingsPath_, *dictionary, true, &why)) {
            tell(this, why);
            return false;
        }
    }
    auto undoDictionary = [&] {
        if (dictionary && QFileInfo::exists(readingsPath_ + QStringLiteral(".bak"))) {
            // QFile::rename does not replace an existing file, so the new dictionary has to go
            // before the backup can take its name.
            QFile::remove(readingsPath_);
            QFile::rename(readingsPath_ + QStringLiteral(".bak"), readingsPath_);
        } else if (dictionary) {
            QFile::remove(readingsPath_);
        }
    };
    if (!writeFileSafely(tape, tapeBytes, true, &why)) {
        undoDictionary();
        tell(this, why);
        return false;
    }
    if (!writeFileSafely(fare, *fareBytes, true, &why)) {
        undoDictionary();
        QFile::remove(tape);
        if (hadTape)
            QFile::rename(tapeBak, tape);
        tell(this, why);
        return false;
    }
    written_ = fare;
    return true;
}

// QWizard calls this for Next and Finish, and false keeps the page open. The feed is therefore
// read when Next is pressed, not while the path is typed.
bool GtfsWizard::validateCurrentPage() {
    switch (currentId()) {
    case kFeedPage: return loadFeed(feedPath_->text().trimmed());
    case kPatternPage:
        if (!conversion_) {
            // The problems of a pattern that failed to convert stay visible; the hint appears only
            // when nothing has been reported.
            if (problems_->text().isEmpty())
                problems_->setText(QStringLiteral("系統の並びを一つ選んでください。"));
            return false;
        }
        return true;
    case kRoutePage: return writeRoute();
    default: return true;
    }
}

} // namespace k73editor
