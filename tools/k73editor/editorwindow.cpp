/*
 * Runs the main window of the route data editor: a route list, a fare grid with checks and a board
 * preview, and tabs for announcements and readings. The fare rows live in FareGridModel, whose
 * tableChanged signal leads to new checks, preview and title. farePath_ names the open route and
 * tapePath_ is derived from it; openFareFile() sets both, and save() does so for a table without a
 * file. Unsaved work is tracked by the undo stack, the tape tab and the readings tab, and
 * confirmDiscard() asks about all three before a route is left or the window closes.
 */
#include "editorwindow.h"

#include "boardpreview.h"
#include "detach.h"
#include "farechecks.h"
#include "faregridmodel.h"
#include "gtfswizard.h"
#include "readingseditor.h"
#include "tapeeditor.h"

#include "fare/farecsv.h"
#include "fare/farefile.h"
#include "media/mtape.h"
#include "media/speechengine.h"
#include "platform/cp932.h"
#include "platform/filecase.h"
#include "platform/seam.h"
#include "platform/wholefile.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace k73editor {

namespace {

// The workshop's board model, kept per user beside the program's own display
// settings (which keep the program's board model).
QString workshopSettingsPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("workshop.ini"));
}

k73::BoardModel storedWorkshopBoard() {
    const QSettings settings(workshopSettingsPath(), QSettings::IniFormat);
    // A missing file or a value that names no known board gives the default board.
    return k73::boardModelOf(settings.value(QStringLiteral("Board/Model")).toString())
        .value_or(k73::BoardModel{});
}

// false when the file cannot be written.
bool storeWorkshopBoard(const k73::BoardModel &board) {
    const QString path = workshopSettingsPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    return k73::changeIniFile(
        path, [&board](QSettings &s) { s.setValue(QStringLiteral("Board/Model"), board.displays); });
}

const QString kTitle = QStringLiteral("路線データエディタ");

void tell(QWidget *owner, const QString &text, k73::MsgIcon icon = k73::MsgIcon::Warning) {
    k73::MessageRequest r;
    r.text = text;
    r.title = kTitle;
    r.icon = icon;
    k73::seam().messageBox(owner, r);
}

} // namespace

// The order matters in places: the grid needs its model before its selection model is connected,
// buildMenus() uses both model_ and grid_, and the stored board is chosen after the combo box is
// connected, so that a change made by restoring it runs the same handler as a choice by the user.
EditorWindow::EditorWindow(QWidget *parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("editorWindow"));
    model_ = new FareGridModel(this);

    routes_ = new QListWidget(this);
    routes_->setObjectName(QStringLiteral("routeList"));
    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("fareGrid"));
    grid_->setModel(model_);
    grid_->horizontalHeader()->setDefaultSectionSize(52);
    grid_->setColumnWidth(FareGridModel::kNameColumn, 150);
    grid_->setColumnWidth(FareGridModel::kTicketColumn, 80);
    grid_->installEventFilter(this);
    checks_ = new QListWidget(this);
    checks_->setObjectName(QStringLiteral("checkList"));
    checks_->setMaximumHeight(130);
    preview_ = new BoardPreview(this);
    preview_->setObjectName(QStringLiteral("boardPreview"));
    lateNight_ = new QCheckBox(QStringLiteral("深夜料金で表示"), this);
    lateNight_->setObjectName(QStringLiteral("lateNightPreview"));
    // The board the route is shown and checked on: its number of fare displays.
    boardModel_ = new QComboBox(this);
    boardModel_->setObjectName(QStringLiteral("boardModel"));
    // Each item carries its display count as data; boardModel() reads the choice back from there,
    // not from the text.
    for (int n : k73::kBoardModels)
        boardModel_->addItem(QStringLiteral("%1 列（6 × %2）").arg(n).arg(n / k73::BoardModel::kColumns), n);

    auto *fareTab = new QWidget(this);
    auto *fareLayout = new QHBoxLayout(fareTab);
    auto *left = new QVBoxLayout;
    left->addWidget(grid_, 1);
    left->addWidget(new QLabel(QStringLiteral("確認:"), fareTab));
    left->addWidget(checks_);
    auto *right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("運賃表示器（選んだ停留所）"), fareTab));
    right->addWidget(preview_);
    right->addWidget(lateNight_);
    auto *boardRow = new QHBoxLayout;
    boardRow->addWidget(new QLabel(QStringLiteral("運賃表示器:"), fareTab));
    boardRow->addWidget(boardModel_, 1);
    right->addLayout(boardRow);
    right->addStretch();
    fareLayout->addLayout(left, 1);
    fareLayout->addLayout(right);

    tape_ = new TapeEditor(this);
    readings_ = new ReadingsEditor(this);
    tabs_ = new QTabWidget(this);
    tabs_->addTab(fareTab, QStringLiteral("運賃表"));
    tabs_->addTab(tape_, QStringLiteral("放送"));
    tabs_->addTab(readings_, QStringLiteral("読み"));

    auto *splitter = new QSplitter(this);
    auto *routePane = new QWidget(this);
    auto *routeLayout = new QVBoxLayout(routePane);
    routeLayout->setContentsMargins(0, 0, 0, 0);
    routeLayout->addWidget(new QLabel(QStringLiteral("系統"), routePane));
    routeLayout->addWidget(routes_);
    splitter->addWidget(routePane);
    splitter->addWidget(tabs_);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({200, 1000});
    setCentralWidget(splitter);

    buildMenus();
    connect(model_, &FareGridModel::tableChanged, this, [this] {
        refreshChecks();
        refreshPreview();
        refreshTitle();
    });
    // The title's asterisk follows the clean mark, so undoing back to the saved state can take it
    // away.
    connect(model_->undoStack(), &QUndoStack::cleanChanged, this, &EditorWindow::refreshTitle);
    connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &EditorWindow::refreshPreview);
    connect(lateNight_, &QCheckBox::toggled, this, &EditorWindow::refreshPreview);
    connect(boardModel_, &QComboBox::currentIndexChanged, this, [this] {
        // The preview gets its new board before it is filled: setBoardModel() builds a fresh one
        // without the stop's values. A choice that cannot be stored still holds for this session,
        // so it is only noted in the status bar.
        preview_->setBoardModel(boardModel());
        refreshChecks();
        refreshPreview();
        if (!storeWorkshopBoard(boardModel()))
            statusBar()->showMessage(
                QStringLiteral("%1 に書き込めません（選んだ運賃表示器は次回に残りません）")
                    .arg(QDir::toNativeSeparators(workshopSettingsPath())));
    });
    // The board chosen the last time.
    if (const int kept = boardModel_->findData(storedWorkshopBoard().displays); kept >= 0)
        boardModel_->setCurrentIndex(kept);
    connect(routes_, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        const QString path = item->data(Qt::UserRole).toString();
        // The open route is not read again, which would lose its unsaved edits, and another one is
        // opened only once confirmDiscard() agrees.
        if (path != farePath_ && confirmDiscard())
            openFareFile(path);
    });
    connect(tape_, &TapeEditor::listenRequested, this, &EditorWindow::speak);
    connect(tape_, &TapeEditor::changed, this, &EditorWindow::refreshTitle);
    connect(readings_, &ReadingsEditor::listenRequested, this, &EditorWindow::speak);
    refreshChecks();
    refreshTitle();
    resize(1200, 720);
}

EditorWindow::~EditorWindow() {
    // Child signals such as currentChanged lead to methods that use other members, so they are cut
    // before the children are deleted.
    detachChildren(this);
    // The undo stack is the model's member, not a child.
    QObject::disconnect(model_->undoStack(), nullptr, this, nullptr);
}

void EditorWindow::buildMenus() {
    // Adds one menu entry. The object name is what action() searches for, and an empty key
    // sequence leaves the entry without a shortcut.
    auto add = [this](QMenu *menu, const QString &name, const QString &text, const QKeySequence &keys,
                      auto slot) {
        QAction *a = menu->addAction(text);
        a->setObjectName(name);
        if (!keys.isEmpty())
            a->setShortcut(keys);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    QMenu *file = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    add(file, QStringLiteral("openFolder"), QStringLiteral("データフォルダーを開く(&D)..."), QKeySequence(),
        [this] {
            const QString dir =
                k73::seam().folderDialog(this, QStringLiteral("路線データのフォルダーを選んでください"));
            if (!dir.isEmpty())
                openFolder(dir);
        });
    add(file, QStringLiteral("openFile"), QStringLiteral("運賃ファイルを開く(&O)..."), QKeySequence::Open,
        [this] {
            // The path is asked for first, so a cancelled dialog does not bring up the question
            // about unsaved changes.
            const QString path =
                k73::seam().fileDialog(this, {{QStringLiteral("運賃データ"), QStringLiteral("*.hy3")}},
                                       QStringLiteral("運賃ファイルを開く"));
            if (!path.isEmpty() && confirmDiscard())
                openFareFile(path);
        });
    add(file, QStringLiteral("save"), QStringLiteral("保存(&S)"), QKeySequence::Save, [this] { save(); });
    file->addSeparator();
    add(file, QStringLiteral("importCsv"), QStringLiteral("CSV を読み込む(&I)..."), QKeySequence(), [this] {
        const QString path =
            k73::seam().fileDialog(this, {{QStringLiteral("CSV ファイル"), QStringLiteral("*.csv")}},
                                   QStringLiteral("CSV を読み込む"));
        if (!path.isEmpty())
            importCsv(path);
    });
    add(file, QStringLiteral("exportCsv"), QStringLiteral("CSV に書き出す(&E)..."), QKeySequence(), [this] {
        const QString path = k73::seam().saveFileDialog(
            this, {{QStringLiteral("CSV ファイル"), QStringLiteral("*.csv")}},
            QStringLiteral("CSV に書き出す"),
            farePath_.isEmpty() ? QString()
                                : QFileInfo(farePath_).completeBaseName() + QStringLiteral(".csv"));
        if (!path.isEmpty())
            exportCsv(path);
    });
    add(file, QStringLiteral("importGtfs"), QStringLiteral("GTFS-JP から取り込む(&G)..."), QKeySequence(),
        [this] { importGtfs(); });
    file->addSeparator();
    add(file, QStringLiteral("quit"), QStringLiteral("終了(&X)"), QKeySequence::Quit, [this] { close(); });

    QMenu *edit = menuBar()->addMenu(QStringLiteral("編集(&E)"));
    // The stack makes the undo and redo actions itself, so they are enabled and named after the
    // step they would take.
    QAction *undo = model_->undoStack()->createUndoAction(this, QStringLiteral("元に戻す"));
    undo->setObjectName(QStringLiteral("undo"));
    undo->setShortcut(QKeySequence::Undo);
    edit->addAction(undo);
    QAction *redo = model_->undoStack()->createRedoAction(this, QStringLiteral("やり直し"));
    redo->setObjectName(QStringLiteral("redo"));
    redo->setShortcut(QKeySequence::Redo);
    edit->addAction(redo);
    edit->addSeparator();
    add(edit, QStringLiteral("copy"), QStringLiteral("コピー(&C)"), QKeySequence::Copy,
        [this] { copySelection(); });
    add(edit, QStringLiteral("paste"), QStringLiteral("貼り付け(&P)"), QKeySequence::Paste,
        [this] { pasteClipboard(); });
    edit->addSeparator();
    add(edit, QStringLiteral("insertStop"), QStringLiteral("停留所を挿入(&N)"),
        QKeySequence(Qt::CTRL | Qt::Key_Insert), [this] { insertStop(); });
    add(edit, QStringLiteral("deleteStop"), QStringLiteral("停留所を削除(&D)"),
        QKeySequence(Qt::CTRL | Qt::Key_Delete), [this] { deleteStop(); });
    // The shortcuts belong to the grid while it has the focus (a cell being
    // edited keeps its own copy and paste).
    for (QAction *a : findChildren<QAction *>()) {
        if (a->objectName() == QLatin1String("copy") || a->objectName() == QLatin1String("paste")) {
            // Limits the shortcut to the grid and its children, which is why the action is added
            // to the grid as well as to the menu.
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            grid_->addAction(a);
        }
    }
}

QAction *EditorWindow::action(const QString &objectName) const {
    for (QAction *a : findChildren<QAction *>())
        if (a->objectName() == objectName)
            return a;
    return nullptr;
}

bool EditorWindow::openFolder(const QString &folder) {
    if (!QFileInfo(folder).isDir()) {
        tell(this, QStringLiteral("フォルダー %1 がありません。").arg(QDir::toNativeSeparators(folder)));
        return false;
    }
    // Absolute, because openFareFile() compares it with the absolute path of a fare file's folder.
    folder_ = QFileInfo(folder).absoluteFilePath();
    refreshRoutes();
    return true;
}

void EditorWindow::refreshRoutes() {
    routes_->clear();
    if (folder_.isEmpty())
        return;
    for (const RouteEntry &e : routesOfFolder(folder_)) {
        // A readable route gives a line like "12: 20 停留所, 整理券 15 番まで", with the number of findings
        // and a missing announcement file added after it.
        QString text = QStringLiteral("%1: ").arg(e.number);
        if (!e.refusal.isEmpty())
            text += QStringLiteral("読み込めません");
        else
            text += QStringLiteral("%1 停留所, 整理券 %2 番まで").arg(e.stops).arg(e.tickets);
        if (e.warnings > 0)
            text += QStringLiteral(", 確認 %1 件").arg(e.warnings);
        if (e.tapePath.isEmpty())
            text += QStringLiteral(", 放送なし");
        auto *item = new QListWidgetItem(text, routes_);
        item->setData(Qt::UserRole, e.farePath);
        if (!e.refusal.isEmpty())
            item->setToolTip(QString(e.refusal).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        // Marks the open route. This does not emit itemActivated, so the file is not opened again.
        if (e.farePath == farePath_)
            routes_->setCurrentItem(item);
    }
}

// Callers ask confirmDiscard() first, as this method replaces the table without a question. The
// file is read before any member changes, so a refused file leaves the open route as it was.
bool EditorWindow::openFareFile(const QString &path) {
    const k73::FareFileResult file = k73::readFareFile(path);
    if (!file.ok()) {
        tell(this, QStringLiteral("%1 を読み込めません。\n%2")
                       .arg(QDir::toNativeSeparators(path),
                            QString(file.message).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))));
        return false;
    }
    farePath_ = k73::resolveFileCase(path);
    model_->setRows(file.rows, QString(), false);
    tapePath_ = tapePathFor(farePath_);
    // Stays empty for a route without a tape file. setLines() runs in either case, so the
    // announcements of the route open before do not stay in the tab.
    k73::AnnouncementTable lines;
    if (QFileInfo::exists(tapePath_)) {
        QFile f(tapePath_);
        if (f.open(QIODevice::ReadOnly)) {
            const auto parsed = k73::parseTapeText(k73::fromCp932(f.readAll()));
            if (parsed)
                lines = *parsed;
            else
                tell(this, QStringLiteral("放送データ %1 "
                                          "を読み込めません（行と値の数が合いません）。放送のタブは空で始まり"
                                          "ます。保存すると上書きされます。")
                               .arg(QDir::toNativeSeparators(tapePath_)));
        }
    }
    tape_->setLines(lines);
    // openFolder() refreshes the list itself, so just one of the two runs. farePath_ is already
    // set here, which lets refreshRoutes() mark the new route.
    if (folder_.isEmpty() || QFileInfo(farePath_).absolutePath() != folder_)
        openFolder(QFileInfo(farePath_).absolutePath());
    else
        refreshRoutes();
    grid_->setCurrentIndex(model_->index(0, 0));
    grid_->setFocus();
    refreshTitle();
    return true;
}

// Writes the fare file, then the tape, then the readings, and stops at the first failure. Both the
// fare table and the tape are encoded before anything is written, so data that cannot be encoded
// leaves both files untouched. True means that each changed part was written.
bool EditorWindow::save() {
    if (farePath_.isEmpty()) {
        if (folder_.isEmpty()) {
            tell(this, QStringLiteral("先にデータフォルダーを開いてください。"));
            return false;
        }
        // The program finds route N by the name N.hy3.
        QString path =
            k73::seam().saveFileDialog(this, {{QStringLiteral("運賃データ"), QStringLiteral("*.hy3")}},
                                       QStringLiteral("運賃ファイルを保存（ファイル名は系統番号.hy3）"),
                                       QDir(folder_).filePath(QStringLiteral("1.hy3")));
        if (path.isEmpty())
            return false;
        // "12" becomes "12.hy3", while "12.HY3" is kept as typed.
        if (!path.endsWith(QLatin1String(".hy3"), Qt::CaseInsensitive))
            path += QStringLiteral(".hy3");
        farePath_ = path;
        tapePath_ = tapePathFor(farePath_);
    }
    QString why;
    const auto bytes = k73::encodeFareFile(model_->rows(), &why);
    if (!bytes) {
        tell(this, QStringLiteral("%1 を保存できません: %2").arg(QDir::toNativeSeparators(farePath_), why));
        return false;
    }
    std::optional<QByteArray> tape;
    // An unchanged tape is left out, so an existing tape file is not rewritten and a route without
    // one does not get one.
    if (tape_->isModified()) {
        tape = tape_->encode(&why);
        if (!tape) {
            tell(this, QStringLiteral("放送データ %1 を保存できません: %2")
                           .arg(QDir::toNativeSeparators(tapePath_), why));
            return false;
        }
    }
    if (!writeFileSafely(farePath_, *bytes, true, &why)) {
        tell(this, why);
        return false;
    }
    // Marked at once, so that if the tape fails next, the fare table no longer counts as unsaved.
    // The signal also renews the title.
    model_->undoStack()->setClean();
    if (tape) {
        if (!writeFileSafely(tapePath_, *tape, true, &why)) {
            tell(this, why);
            return false;
        }
        tape_->setModified(false);
    }
    // By now the fare file and any changed tape are written; a failure here returns false but does
    // not take them back.
    if (readings_->isModified() && !readings_->save(&why)) {
        tell(this, QStringLiteral("読み辞書を保存できません: %1").arg(why));
        return false;
    }
    refreshRoutes();
    refreshTitle();
    statusBar()->showMessage(QStringLiteral("%1 を保存しました").arg(QDir::toNativeSeparators(farePath_)),
                             5000);
    return true;
}

bool EditorWindow::importCsv(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        tell(this,
             QStringLiteral("%1 を読めません: %2").arg(QDir::toNativeSeparators(path), f.errorString()));
        return false;
    }
    QString why, inJapanese;
    const auto rows = k73::fareRowsFromCsv(f.readAll(), QFileInfo(path).fileName(), &why, &inJapanese);
    if (!rows) {
        tell(this, QStringLiteral("CSV を読み込めません。\n%1").arg(inJapanese));
        return false;
    }
    // farePath_ stays as it is: the next save writes these rows to the open route's file, or asks
    // for a name when there is none.
    model_->setRows(*rows, QStringLiteral("CSV の読み込み"), true);
    return true;
}

bool EditorWindow::exportCsv(const QString &path) {
    QString why;
    // Written as UTF-8. An export is no save: the undo stack is not marked clean, so the question
    // about unsaved changes still comes.
    if (!writeFileSafely(path, k73::fareRowsToCsv(model_->rows()).toUtf8(), false, &why)) {
        tell(this, why);
        return false;
    }
    return true;
}

bool EditorWindow::importGtfs() {
    if (folder_.isEmpty()) {
        tell(this, QStringLiteral("先に取り込み先のデータフォルダーを開いてください。"));
        return false;
    }
    GtfsWizard wizard(folder_, readings_->path(), this);
    if (k73::seam().modalDialog(&wizard) != QDialog::Accepted || wizard.writtenFarePath().isEmpty())
        return false;
    // The wizard was given the path of the readings file, so the tab is reloaded after it.
    readings_->reload();
    refreshRoutes();
    // The imported fare file exists already. Answering with Cancel keeps the current route open,
    // and the import still counts as done.
    if (confirmDiscard())
        openFareFile(wizard.writtenFarePath());
    return true;
}

bool EditorWindow::isModified() const {
    return !model_->undoStack()->isClean() || tape_->isModified() || readings_->isModified();
}

// True means the caller may go on: nothing was changed, the changes were saved, or the user gave
// them up. Yes followed by a failed or cancelled save counts as false, like Cancel, so the caller
// does not replace the edits.
bool EditorWindow::confirmDiscard() {
    if (!isModified())
        return true;
    k73::MessageRequest r;
    r.title = kTitle;
    r.text = QStringLiteral("変更が保存されていません。保存しますか？");
    r.buttons = k73::MsgButtons::YesNoCancel;
    r.icon = k73::MsgIcon::Question;
    switch (k73::seam().messageBox(this, r)) {
    case k73::MsgAnswer::Yes: return save();
    case k73::MsgAnswer::No: return true;
    default: return false;
    }
}

void EditorWindow::closeEvent(QCloseEvent *event) {
    if (!confirmDiscard()) {
        event->ignore();
        return;
    }
    event->accept();
    // The program ends with its main window, whatever else the toolkit
    // still counts as open.
    QCoreApplication::quit();
}

bool EditorWindow::eventFilter(QObject *watched, QEvent *event) {
    // Delete on selected cells clears them, as in a spreadsheet.
    if (watched == grid_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        const QModelIndexList cells = grid_->selectionModel()->selectedIndexes();
        if (!cells.isEmpty()) {
            // Takes the first range of the selection; cells in further ranges are left alone.
            QItemSelectionRange range(cells.front(), cells.front());
            for (const QItemSelectionRange &r : grid_->selectionModel()->selection()) {
                range = r;
                break;
            }
            QStringList lines;
            // Builds a block of blanks in the form a paste has, tabs between cells and newlines
            // between rows. Two rows of three fare cells give two lines of 0, 0, 0; a name cell
            // gives an empty text.
            for (int r = range.top(); r <= range.bottom(); ++r) {
                QStringList blanks;
                for (int c = range.left(); c <= range.right(); ++c)
                    blanks << (c == FareGridModel::kNameColumn ? QString() : QStringLiteral("0"));
                lines << blanks.join(QLatin1Char('\t'));
            }
            QString why;
            model_->pasteBlock(range.topLeft(), lines.join(QLatin1Char('\n')), &why);
            // The key is used up here, so the grid does not act on it as well. Without selected
            // cells it goes on to the base class.
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void EditorWindow::copySelection() {
    const QItemSelection selection = grid_->selectionModel()->selection();
    // With nothing selected the current cell is copied as a block of one. Of several ranges the
    // first is copied.
    if (selection.isEmpty()) {
        const QModelIndex at = grid_->currentIndex();
        if (at.isValid())
            QApplication::clipboard()->setText(model_->copyBlock(QItemSelectionRange(at, at)));
        return;
    }
    QApplication::clipboard()->setText(model_->copyBlock(selection.front()));
}

void EditorWindow::pasteClipboard() {
    const QString text = QApplication::clipboard()->text();
    if (text.isEmpty())
        return;
    QModelIndex at = grid_->currentIndex();
    // The block starts at the top left of the first selected range, wherever the current cell is;
    // without a selection, at the current cell.
    const QItemSelection selection = grid_->selectionModel()->selection();
    if (!selection.isEmpty())
        at = selection.front().topLeft();
    QString why;
    if (!model_->pasteBlock(at, text, &why))
        tell(this, why);
}

void EditorWindow::insertStop() {
    const QModelIndex at = grid_->currentIndex();
    // The new stop takes the place of the current row, or goes to the end when there is none.
    const int row = at.isValid() ? at.row() : model_->rowCount();
    // Tested before the model changes: at kFareRowCount rows the table is full.
    if (model_->rowCount() >= k73::kFareRowCount) {
        tell(this, QStringLiteral("停留所は %1 までです。").arg(k73::kFareRowCount));
        return;
    }
    model_->insertStop(row, QStringLiteral("新しい停留所"));
    grid_->setCurrentIndex(model_->index(row, FareGridModel::kNameColumn));
}

void EditorWindow::deleteStop() {
    const QModelIndex at = grid_->currentIndex();
    if (at.isValid())
        model_->deleteStop(at.row());
}

void EditorWindow::refreshChecks() {
    checks_->clear();
    // The findings depend on the board too, which is why a change of boardModel_ also comes here.
    const QList<FareCheck> checks = checkFareRows(model_->rows(), boardModel());
    for (const FareCheck &c : checks) {
        auto *item = new QListWidgetItem(c.text, checks_);
        item->setData(Qt::UserRole, c.row);
    }
    if (checks.isEmpty())
        checks_->addItem(QStringLiteral("問題はありません。"));
}

k73::BoardModel EditorWindow::boardModel() const {
    // With no item chosen the data converts to 0, and a count of no known board falls back to the
    // default one.
    return k73::boardModelOf(boardModel_->currentData().toInt()).value_or(k73::BoardModel{});
}

void EditorWindow::refreshPreview() {
    const QModelIndex at = grid_->currentIndex();
    // Without a current cell the first stop is shown. In an empty table row 0 is outside the rows,
    // and BoardPreview blanks the board.
    preview_->show(model_->rows(), at.isValid() ? at.row() : 0, lateNight_->isChecked());
}

void EditorWindow::refreshTitle() {
    QString name = farePath_.isEmpty() ? QStringLiteral("新しい運賃表") : QFileInfo(farePath_).fileName();
    // An edited 12.hy3 reads "12.hy3 * - 路線データエディタ".
    setWindowTitle(
        QStringLiteral("%1%2 - %3").arg(name, isModified() ? QStringLiteral(" *") : QString(), kTitle));
}

void EditorWindow::speak(const QString &text) {
    // The engine is made at the first request and tried once. The flag is set before the attempt,
    // so after a failure the message is not repeated and later requests do nothing.
    if (!speechTried_) {
        speechTried_ = true;
        QString why;
        speech_ = k73::SpeechEngine::create(&why);
        if (!speech_)
            statusBar()->showMessage(QStringLiteral("音声合成を使えません: %1").arg(why), 8000);
    }
    if (speech_)
        speech_->SpeakText(text);
}

} // namespace k73editor
