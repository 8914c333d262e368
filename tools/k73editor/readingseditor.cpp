/*
 * Edits a dictionary of written forms and their readings in a two-column table. The table itself
 * holds the entries: reload fills it from the file or the bundled dictionary, dictionary() reads
 * it back, and merge and save both work through dictionary(). modified_ records that the table may
 * differ from the file; filling the table sets it, while reload and a successful save clear it.
 */
#include "readingseditor.h"
#include "detach.h"

#include "media/voicesettings.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace k73editor {

ReadingsEditor::ReadingsEditor(QWidget *parent) : QWidget(parent), path_(k73::readingDictionaryPath()) {
    table_ = new QTableWidget(0, 2, this);
    table_->setObjectName(QStringLiteral("readingsTable"));
    table_->setHorizontalHeaderLabels({QStringLiteral("表記"), QStringLiteral("読み（カタカナ）")});
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    where_ = new QLabel(this);
    where_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    add_ = new QPushButton(QStringLiteral("行を追加"), this);
    delete_ = new QPushButton(QStringLiteral("行を削除"), this);
    listen_ = new QPushButton(QStringLiteral("試聴"), this);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {add_, delete_, listen_})
        buttons->addWidget(b);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(where_);
    layout->addWidget(table_);
    layout->addLayout(buttons);

    connect(add_, &QPushButton::clicked, this, [this] {
        const int row = table_->rowCount();
        table_->insertRow(row);
        table_->setCurrentCell(row, 0);
        // insertRow creates no items, so itemChanged does not fire and the flag has to be set by
        // hand.
        modified_ = true;
    });
    connect(delete_, &QPushButton::clicked, this, [this] {
        if (table_->currentRow() >= 0) {
            table_->removeRow(table_->currentRow());
            modified_ = true;
        }
    });
    connect(listen_, &QPushButton::clicked, this, [this] {
        const int row = table_->currentRow();
        if (row < 0)
            return;
        const QTableWidgetItem *reading = table_->item(row, 1);
        const QTableWidgetItem *written = table_->item(row, 0);
        // The reading is preferred; the written form is sent only when the reading cell is missing
        // or empty.
        if (reading && !reading->text().isEmpty())
            emit listenRequested(reading->text());
        else if (written)
            emit listenRequested(written->text());
    });
    connect(table_, &QTableWidget::itemChanged, this, [this] {
        if (!filling_)
            modified_ = true;
    });
    // Comes last because it fills where_ and, through reload, table_.
    setPath(path_);
}

ReadingsEditor::~ReadingsEditor() {
    detachChildren(this);
}

// Loads the new file at once, so unsaved edits in the table are dropped.
void ReadingsEditor::setPath(const QString &path) {
    path_ = path;
    where_->setText(
        QStringLiteral("読み辞書: %1（K73 の音声合成が使います。K73 は次に起動したときに読み込みます）")
            .arg(QDir::toNativeSeparators(path_)));
    reload();
}

void ReadingsEditor::reload() {
    k73::ReadingDictionary d;
    if (!QFileInfo::exists(path_) || !k73::ReadingDictionary::load(path_, d))
        d = k73::ReadingDictionary::bundled();
    setDictionary(d);
    // Has to follow setDictionary, which sets the flag.
    modified_ = false;
}

k73::ReadingDictionary ReadingsEditor::dictionary() const {
    QList<k73::ReadingEntry> entries;
    for (int r = 0; r < table_->rowCount(); ++r) {
        // A cell that was never filled has no item, so item() can be null here. A row lacking
        // either half after trimming is left out: of (駅前, エキマエ) and (本町, blank) only the first is
        // returned.
        const QString written = table_->item(r, 0) ? table_->item(r, 0)->text().trimmed() : QString();
        const QString reading = table_->item(r, 1) ? table_->item(r, 1)->text().trimmed() : QString();
        if (!written.isEmpty() && !reading.isEmpty())
            entries.append({written, reading});
    }
    return k73::ReadingDictionary(entries);
}

void ReadingsEditor::setDictionary(const k73::ReadingDictionary &dictionary) {
    filling_ = true;
    table_->setRowCount(0);
    for (const k73::ReadingEntry &e : dictionary.entries()) {
        const int row = table_->rowCount();
        table_->insertRow(row);
        table_->setItem(row, 0, new QTableWidgetItem(e.surface));
        table_->setItem(row, 1, new QTableWidgetItem(e.reading));
    }
    filling_ = false;
    modified_ = true;
}

// A written form already listed keeps its row and takes the new reading; one that occurs twice in
// entries ends with its last reading. The table is rebuilt and marked modified even when no entry
// changed.
void ReadingsEditor::merge(const QList<k73::ReadingEntry> &entries) {
    QList<k73::ReadingEntry> all = dictionary().entries();
    for (const k73::ReadingEntry &e : entries) {
        auto it = std::find_if(all.begin(), all.end(),
                               [&](const k73::ReadingEntry &o) { return o.surface == e.surface; });
        if (it != all.end())
            it->reading = e.reading;
        else
            all.append(e);
    }
    setDictionary(k73::ReadingDictionary(all));
}

bool ReadingsEditor::save(QString *why) {
    // The folder may not exist yet, and a file cannot be created in a missing one.
    QDir().mkpath(QFileInfo(path_).absolutePath());
    if (!dictionary().save(path_, why))
        return false;
    modified_ = false;
    return true;
}

} // namespace k73editor
