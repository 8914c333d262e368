/*
 * Builds the voice dialog and moves values between its controls and a VoiceSettings and a
 * ReadingDictionary. The constructor makes the controls, connects them and ends with
 * setSettings(), which loads them; settings() and dictionary() read the controls afresh at each
 * call, so a test plays what is shown at that moment. One voice box serves both synthesisers:
 * showVoices() refills it when the engine changes, while htsVoice_ and espeakVariant_ remember the
 * voice of each. Closing with OK passes through accept(), which checks the dictionary rows first.
 */
#include "media/voicesettingsdialog.h"

#include "media/reading.h"
#include "platform/seam.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace k73 {

namespace {
// A cell without an item reads as empty, and so does one holding only blanks, so dictionary() and
// accept() judge a row by the same text.
QString cell(const QTableWidget *t, int row, int column) {
    const QTableWidgetItem *item = t->item(row, column);
    return item ? item->text().trimmed() : QString();
}
} // namespace

VoiceSettingsDialog::VoiceSettingsDialog(const QString &title, const VoiceSettings &settings,
                                         const ReadingDictionary &dictionary, const Choices &choices,
                                         QWidget *parent)
    : QDialog(parent), choices_(choices) {
    setWindowTitle(title);
    setObjectName(QStringLiteral("VoiceSettingsDialog"));
    auto *top = new QVBoxLayout(this);

    // ---- the voice ----
    auto *voiceGroup = new QGroupBox(QStringLiteral("声"), this);
    auto *form = new QFormLayout(voiceGroup);
    engineBox_ = new QComboBox(voiceGroup);
    engineBox_->setObjectName(QStringLiteral("engineBox"));
    // The kind is stored as the item's data, which chosenEngine() and setSettings() go by. An
    // engine that is not installed stays in the list, greyed out through the model, so that
    // findData() still finds it when the settings name it.
    auto addEngine = [this](const QString &name, SynthKind kind, bool available) {
        engineBox_->addItem(available ? name : name + QStringLiteral("（インストールされていません）"),
                            static_cast<int>(kind));
        if (!available)
            if (auto *model = qobject_cast<QStandardItemModel *>(engineBox_->model()))
                model->item(engineBox_->count() - 1)->setEnabled(false);
    };
    addEngine(QStringLiteral("Open JTalk（自然な声）"), SynthKind::OpenJTalk, choices_.jtalkAvailable);
    addEngine(QStringLiteral("espeak-ng（機械的な声）"), SynthKind::Espeak, choices_.espeakAvailable);
    form->addRow(QStringLiteral("音声エンジン:"), engineBox_);
    voiceBox_ = new QComboBox(voiceGroup);
    voiceBox_->setObjectName(QStringLiteral("voiceBox"));
    form->addRow(QStringLiteral("声:"), voiceBox_);
    speedBox_ =
        addValueRow(form, QStringLiteral("速さ（%）:"), VoiceSettings::kSpeedMin, VoiceSettings::kSpeedMax);
    speedBox_->setObjectName(QStringLiteral("speedBox"));
    pitchBox_ = addValueRow(form, QStringLiteral("高さ（半音）:"), VoiceSettings::kHalfTonesMin,
                            VoiceSettings::kHalfTonesMax);
    pitchBox_->setObjectName(QStringLiteral("pitchBox"));
    {
        auto *row = new QHBoxLayout;
        auto *slider = new QSlider(Qt::Horizontal);
        slider->setRange(VoiceSettings::kTimbreMin, VoiceSettings::kTimbreMax);
        timbreBox_ = new QDoubleSpinBox;
        timbreBox_->setObjectName(QStringLiteral("timbreBox"));
        timbreBox_->setDecimals(2);
        timbreBox_->setSingleStep(0.01);
        timbreBox_->setRange(VoiceSettings::kTimbreMin / 100.0, VoiceSettings::kTimbreMax / 100.0);
        timbreBox_->setToolTip(
            QStringLiteral("小さくすると軽い声、大きくすると太い声になります（Open JTalk のみ）"));
        row->addWidget(slider, 1);
        row->addWidget(timbreBox_);
        // Slider and box drive each other: the slider counts whole hundredths, the box shows the
        // constant itself. The loop ends because setting a value already held emits nothing.
        connect(slider, &QSlider::valueChanged, timbreBox_,
                [this](int v) { timbreBox_->setValue(v / 100.0); });
        // Rounding is needed, not a plain cast: 0.57 * 100 comes out just under 57 in binary, and
        // a cast would pull the slider, and then the box, down to 56.
        connect(timbreBox_, &QDoubleSpinBox::valueChanged, slider,
                [slider](double v) { slider->setValue(static_cast<int>(std::lround(v * 100))); });
        form->addRow(QStringLiteral("声質（オールパス定数）:"), row);
    }
    volumeBox_ =
        addValueRow(form, QStringLiteral("音量（%）:"), VoiceSettings::kVolumeMin, VoiceSettings::kVolumeMax);
    volumeBox_->setObjectName(QStringLiteral("volumeBox"));
    auto *testRow = new QHBoxLayout;
    sampleEdit_ = new QLineEdit(defaultSampleText(), voiceGroup);
    sampleEdit_->setObjectName(QStringLiteral("sampleEdit"));
    sampleEdit_->setCursorPosition(0);
    testButton_ = new QPushButton(QStringLiteral("試聴"), voiceGroup);
    testButton_->setObjectName(QStringLiteral("testButton"));
    // Push buttons in a dialog are auto-default unless told otherwise; with this off here and on
    // the other buttons, Enter stays with OK.
    testButton_->setAutoDefault(false);
    testRow->addWidget(sampleEdit_, 1);
    testRow->addWidget(testButton_);
    form->addRow(QStringLiteral("試聴する文:"), testRow);
    top->addWidget(voiceGroup);
    connect(testButton_, &QPushButton::clicked, this, &VoiceSettingsDialog::test);
    // Connected only after the engines were added, so filling the box does not call showVoices()
    // early.
    connect(engineBox_, &QComboBox::currentIndexChanged, this, [this] { showVoices(); });
    // Stores the operator's choice under the engine it belongs to. showVoices() blocks this signal
    // while it refills the box, otherwise the refill itself would be stored as a choice.
    connect(voiceBox_, &QComboBox::currentIndexChanged, this, [this] {
        (chosenEngine() == SynthKind::OpenJTalk ? htsVoice_ : espeakVariant_) =
            voiceBox_->currentData().toString();
    });

    // ---- the reading dictionary ----
    auto *dictGroup = new QGroupBox(QStringLiteral("読みの辞書（停留所名など）"), this);
    auto *dictLayout = new QVBoxLayout(dictGroup);
    table_ = new QTableWidget(0, 2, dictGroup);
    table_->setObjectName(QStringLiteral("dictionaryTable"));
    table_->setHorizontalHeaderLabels({QStringLiteral("表記"), QStringLiteral("読み（カタカナ）")});
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table_->verticalHeader()->setVisible(false);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setMinimumHeight(180);
    for (const ReadingEntry &e : dictionary.entries())
        appendRow(e.surface, e.reading);
    dictLayout->addWidget(table_);
    auto *dictButtons = new QHBoxLayout;
    auto *addButton = new QPushButton(QStringLiteral("追加"), dictGroup);
    addButton->setObjectName(QStringLiteral("addButton"));
    addButton->setAutoDefault(false);
    auto *removeButton = new QPushButton(QStringLiteral("削除"), dictGroup);
    removeButton->setObjectName(QStringLiteral("removeButton"));
    removeButton->setAutoDefault(false);
    dictButtons->addWidget(addButton);
    dictButtons->addWidget(removeButton);
    dictButtons->addStretch(1);
    dictLayout->addLayout(dictButtons);
    // The stretch gives extra height to the dictionary table when the dialog is enlarged.
    top->addWidget(dictGroup, 1);
    connect(addButton, &QPushButton::clicked, this, &VoiceSettingsDialog::addEntry);
    connect(removeButton, &QPushButton::clicked, this, &VoiceSettingsDialog::removeSelectedEntries);

    // ---- closing ----
    auto *buttons = new QHBoxLayout;
    auto *defaults = new QPushButton(QStringLiteral("標準に戻す"), this);
    defaults->setObjectName(QStringLiteral("defaultsButton"));
    defaults->setAutoDefault(false);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setAutoDefault(false);
    buttons->addWidget(defaults);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    top->addLayout(buttons);
    connect(defaults, &QPushButton::clicked, this, &VoiceSettingsDialog::restoreDefaults);
    connect(ok, &QPushButton::clicked, this, &VoiceSettingsDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &VoiceSettingsDialog::reject);

    // Must come after all controls exist: it sets every value box and fills the voice box, which
    // is still empty up to here.
    setSettings(settings);
    resize(520, 580);
}

// Makes a slider and a spin box that follow each other and returns only the spin box; the slider
// needs no pointer, since its value arrives there. Neither is given a parent here, because
// addRow() hands the widgets of the row to the form's own widget. The two start equal: both begin
// at 0 and setRange() moves both to the nearest allowed value, for example 50 for the speed.
QSpinBox *VoiceSettingsDialog::addValueRow(QFormLayout *form, const QString &label, int min, int max) {
    auto *row = new QHBoxLayout;
    auto *slider = new QSlider(Qt::Horizontal);
    slider->setRange(min, max);
    auto *spin = new QSpinBox;
    spin->setRange(min, max);
    row->addWidget(slider, 1);
    row->addWidget(spin);
    connect(slider, &QSlider::valueChanged, spin, &QSpinBox::setValue);
    connect(spin, &QSpinBox::valueChanged, slider, &QSlider::setValue);
    form->addRow(label, row);
    return spin;
}

// Goes by the stored kind and not by the position, so the order of the entries may change freely.
SynthKind VoiceSettingsDialog::chosenEngine() const {
    return static_cast<SynthKind>(engineBox_->currentData().toInt());
}

// Refills the voice box for the chosen engine and selects the voice remembered for it, or the
// first entry if that voice is not in the list or none was named. The fallback is not written to
// htsVoice_ or espeakVariant_; settings() picks it up from the box. With an empty list the box
// stays without a selection.
void VoiceSettingsDialog::showVoices() {
    const bool jtalk = chosenEngine() == SynthKind::OpenJTalk;
    const QList<VoiceChoice> &list = jtalk ? choices_.htsVoices : choices_.espeakVariants;
    const QString wanted = jtalk ? htsVoice_ : espeakVariant_;
    // Without the block, clear() and the first addItem() would change the current index and
    // overwrite the remembered voice.
    const QSignalBlocker block(voiceBox_);
    voiceBox_->clear();
    for (const VoiceChoice &v : list)
        voiceBox_->addItem(v.label, v.name);
    const int i = voiceBox_->findData(wanted);
    voiceBox_->setCurrentIndex(i >= 0 ? i : 0);
    // The timbre has no meaning for espeak-ng; its value is kept and still returned by settings().
    timbreBox_->setEnabled(jtalk);
}

// Loads all controls from a copy brought into range. The two remembered voices must be set before
// showVoices() looks for them.
void VoiceSettingsDialog::setSettings(const VoiceSettings &settings) {
    const VoiceSettings s = settings.clamped();
    htsVoice_ = s.htsVoice;
    espeakVariant_ = s.espeakVariant;
    speedBox_->setValue(s.speed);
    pitchBox_->setValue(s.halfTones);
    timbreBox_->setValue(s.timbre / 100.0);
    volumeBox_->setValue(s.volume);
    const int e = engineBox_->findData(static_cast<int>(s.engine));
    // The box's signal is blocked and showVoices() called directly, so it runs exactly once, also
    // when the engine is the same as before and only the voice differs; the signal would not come
    // then.
    const QSignalBlocker block(engineBox_);
    engineBox_->setCurrentIndex(e >= 0 ? e : 0);
    showVoices();
}

// Collects the values and brings them into range. The voice of the engine not chosen comes from
// its remembered name, so switching engines loses nothing.
VoiceSettings VoiceSettingsDialog::settings() const {
    VoiceSettings s;
    s.engine = chosenEngine();
    s.htsVoice = htsVoice_;
    s.espeakVariant = espeakVariant_;
    // What the box shows wins over the remembered name: if htsVoice_ names a file that is not in
    // the list, the box stands on the first voice and that one is returned. With an empty box the
    // remembered name passes through unchanged.
    if (voiceBox_->currentIndex() >= 0)
        (s.engine == SynthKind::OpenJTalk ? s.htsVoice : s.espeakVariant) =
            voiceBox_->currentData().toString();
    s.speed = speedBox_->value();
    s.halfTones = pitchBox_->value();
    s.timbre = static_cast<int>(std::lround(timbreBox_->value() * 100));
    s.volume = volumeBox_->value();
    return s.clamped();
}

// Skips every row with an empty side, not only the wholly empty ones. That matters for a test,
// which may come while a row is half typed; accept() does not let such a row through. Entries keep
// the order of the table, and repeated surfaces are passed on as they are.
ReadingDictionary VoiceSettingsDialog::dictionary() const {
    QList<ReadingEntry> entries;
    for (int r = 0; r < table_->rowCount(); ++r) {
        const QString surface = cell(table_, r, 0);
        const QString reading = hiraganaToKatakana(cell(table_, r, 1));
        if (!surface.isEmpty() && !reading.isEmpty())
            entries.append(ReadingEntry{surface, reading});
    }
    return ReadingDictionary(std::move(entries));
}

QString VoiceSettingsDialog::sampleText() const {
    const QString t = sampleEdit_->text().trimmed();
    return t.isEmpty() ? defaultSampleText() : t;
}

QString VoiceSettingsDialog::defaultSampleText() {
    return QStringLiteral("次は、市役所前です。お降りの方はボタンを押してください。");
}

// Both cells get an item, even for empty texts, because addEntry() needs one to open the editor
// on. The table owns the items.
void VoiceSettingsDialog::appendRow(const QString &surface, const QString &reading) {
    const int r = table_->rowCount();
    table_->insertRow(r);
    table_->setItem(r, 0, new QTableWidgetItem(surface));
    table_->setItem(r, 1, new QTableWidgetItem(reading));
}

void VoiceSettingsDialog::addEntry() {
    appendRow(QString(), QString());
    const int r = table_->rowCount() - 1;
    table_->setCurrentCell(r, 0);
    table_->editItem(table_->item(r, 0));
}

// Removes the rows of all selected cells, or the current row if nothing is selected; with neither,
// nothing happens.
void VoiceSettingsDialog::removeSelectedEntries() {
    QList<int> rows;
    // There is an index for each selected cell, so a selected row turns up once per column and
    // must be listed only once.
    for (const QModelIndex &i : table_->selectionModel()->selectedIndexes())
        if (!rows.contains(i.row()))
            rows << i.row();
    if (rows.isEmpty() && table_->currentRow() >= 0)
        rows << table_->currentRow();
    // From the bottom up, since removing a row moves those below it: with rows 1 and 3 selected,
    // removing 1 first would turn 3 into 2.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    for (int r : rows)
        table_->removeRow(r);
}

void VoiceSettingsDialog::restoreDefaults() {
    // The voice values only; the synthesiser and the voice stay.
    VoiceSettings d;
    // These three are carried over so that setSettings() selects them again; the other fields keep
    // the initial values of VoiceSettings: speed 100, half-tones 0, timbre 55, volume 100.
    d.engine = chosenEngine();
    d.htsVoice = htsVoice_;
    d.espeakVariant = espeakVariant_;
    setSettings(d);
}

// Only emits copies of the present values; playing them is left to the receiver, and the dialog
// stays open.
void VoiceSettingsDialog::test() {
    emit testRequested(settings(), dictionary(), sampleText());
}

// Stops at the first row with just one side filled, puts the current cell on the empty side and
// keeps the dialog open. For a third row holding only a reading, r is 2, the cell is column 0 and
// the message says row 3. Rows with both sides empty pass, and dictionary() drops them.
void VoiceSettingsDialog::accept() {
    for (int r = 0; r < table_->rowCount(); ++r) {
        const bool hasSurface = !cell(table_, r, 0).isEmpty();
        const bool hasReading = !cell(table_, r, 1).isEmpty();
        if (hasSurface != hasReading) {
            table_->setCurrentCell(r, hasSurface ? 1 : 0);
            MessageRequest m;
            m.text = QStringLiteral("読みの辞書の %1 行目: 表記と読みの両方を入力してください。").arg(r + 1);
            m.title = windowTitle();
            m.icon = MsgIcon::Warning;
            seam().messageBox(this, m);
            return;
        }
    }
    QDialog::accept();
}

} // namespace k73
