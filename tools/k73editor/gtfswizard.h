#pragma once
// The GTFS-JP import: choose a feed (a folder or a .zip), one stop pattern of
// one of its routes, and the route number; it writes N.hy3 and NTp.csv into
// the data folder and adds the stops' readings to the reading dictionary,
// all or nothing.

#include "gtfs/gtfs.h"

#include <QWizard>

#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTableView;
class QTreeWidget;

namespace k73editor {

class FareGridModel;

class GtfsWizard : public QWizard {
    Q_OBJECT
  public:
    GtfsWizard(const QString &dataFolder, const QString &readingsPath, QWidget *parent = nullptr);
    ~GtfsWizard() override;

    // Reads a feed; false, with the reason shown on the page, when it cannot.
    bool loadFeed(const QString &path);
    // Chooses pattern `pattern` (1-based) of a route and converts it; false
    // with the problems shown when the route cannot be converted.
    bool choosePattern(const QString &routeId, int pattern);
    // Writes the files; false, after a message, when one cannot be written
    // (then none is).
    bool writeRoute();

    QTreeWidget *patternTree() const { return patterns_; }
    QTableView *previewGrid() const { return grid_; }
    QLineEdit *feedEdit() const { return feedPath_; }
    QSpinBox *routeNumber() const { return number_; }
    QCheckBox *openingLine() const { return opening_; }
    QLabel *problemLabel() const { return problems_; }
    QString writtenFarePath() const { return written_; }

    bool validateCurrentPage() override;

  private:
    QString dataFolder_;
    QString readingsPath_;
    std::unique_ptr<k73::gtfs::FeedFiles> files_;
    std::optional<k73::gtfs::Feed> feed_;
    std::optional<k73::gtfs::Conversion> conversion_;
    QLineEdit *feedPath_;
    QLabel *feedState_;
    QTreeWidget *patterns_;
    QLabel *problems_;
    FareGridModel *model_;
    QTableView *grid_;
    QSpinBox *number_;
    QCheckBox *opening_;
    QCheckBox *readings_;
    QString written_;
};

} // namespace k73editor
