#pragma once
// The route workshop's main window: the routes of a data folder on the
// left; the fare table with its checks and the board preview, the route's
// announcements and the reading dictionary in tabs.

#include "routefiles.h"

#include "fare/boardmodel.h"

#include <QMainWindow>

#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QListWidget;
class QTableView;
class QTabWidget;

namespace k73 {
class SpeechEngine;
}

namespace k73editor {

class BoardPreview;
class FareGridModel;
class ReadingsEditor;
class TapeEditor;

class EditorWindow : public QMainWindow {
    Q_OBJECT
  public:
    explicit EditorWindow(QWidget *parent = nullptr);
    ~EditorWindow() override;

    // Lists a data folder's routes; false when it is not a folder.
    bool openFolder(const QString &folder);
    // Opens one fare file (and its announcement file beside it); false, after
    // a message, when the file cannot be read.
    bool openFareFile(const QString &path);
    // Saves the fare file (N.hy3, the previous one kept as N.hy3.bak), the
    // announcements and the reading dictionary where they changed; false,
    // after a message, when something cannot be written.
    bool save();
    bool importCsv(const QString &path);
    bool exportCsv(const QString &path);
    // The GTFS-JP import wizard; true when it wrote a route.
    bool importGtfs();

    QString folder() const { return folder_; }
    QString farePath() const { return farePath_; }
    bool isModified() const;

    FareGridModel *model() const { return model_; }
    QTableView *grid() const { return grid_; }
    QListWidget *routeList() const { return routes_; }
    QListWidget *checkList() const { return checks_; }
    BoardPreview *preview() const { return preview_; }
    TapeEditor *tapeEditor() const { return tape_; }
    ReadingsEditor *readingsEditor() const { return readings_; }
    QTabWidget *tabs() const { return tabs_; }
    QAction *action(const QString &objectName) const;

  protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void buildMenus();
    void refreshRoutes();
    void refreshChecks();
    void refreshPreview();
    void refreshTitle();
    void copySelection();
    void pasteClipboard();
    void insertStop();
    void deleteStop();
    void speak(const QString &text);
    // Asks whether to save unsaved changes; false when the user cancels.
    bool confirmDiscard();

    QString folder_;
    QString farePath_;
    QString tapePath_;
    FareGridModel *model_;
    QTableView *grid_;
    QListWidget *routes_;
    QListWidget *checks_;
    BoardPreview *preview_;
    QCheckBox *lateNight_;
    QComboBox *boardModel_;
    k73::BoardModel boardModel() const;
    TapeEditor *tape_;
    ReadingsEditor *readings_;
    QTabWidget *tabs_;
    std::unique_ptr<k73::SpeechEngine> speech_;
    bool speechTried_ = false;
};

} // namespace k73editor
