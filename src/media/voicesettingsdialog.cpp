#include "media/voicesettingsdialog.h"

#include "media/reading.h"
#include "platform/seam.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace k73 {

namespace {
QString cell(const QTableWidget *t, int row, int column) {
    const QTableWidgetItem *item = t->item(row, column);
    return item ? item->text().trimmed() : QString();
}
} // namespace

VoiceSettingsDialog::VoiceSettingsDialog(const QString &title, const VoiceSettings &settings,
                                         const ReadingDictionary &dictionary,
                                         const QList<VoiceChoice> &voices, const QList<VoiceChoice> &variants,
                                         QWidget *parent)
    : QDialog(parent) {
    setWindowTitle(title);
    setObjectName(QStringLiteral("VoiceSettingsDialog"));
    auto *top = new QVBoxLayout(this);

    // ---- the voice ----
    auto *voiceGroup = new QGroupBox(QStringLiteral("声"), this);
    auto *form = new QFormLayout(voiceGroup);
    voiceBox_ = new QComboBox(voiceGroup);
    voiceBox_->setObjectName(QStringLiteral("voiceBox"));
    for (const VoiceChoice &v : voices)
        voiceBox_->addItem(v.label.isEmpty() ? v.name : QStringLiteral("%1 (%2)").arg(v.label, v.name),
                           v.name);
    form->addRow(QStringLiteral("声:"), voiceBox_);
    variantBox_ = new QComboBox(voiceGroup);
    variantBox_->setObjectName(QStringLiteral("variantBox"));
    variantBox_->addItem(QStringLiteral("標準"), QString());
    for (const VoiceChoice &v : variants)
        variantBox_->addItem(v.label.isEmpty() ? v.name : v.label, v.name);
    form->addRow(QStringLiteral("声の種類:"), variantBox_);
    rateBox_ =
        addValueRow(form, QStringLiteral("速さ (語/分):"), VoiceSettings::kRateMin, VoiceSettings::kRateMax);
    rateBox_->setObjectName(QStringLiteral("rateBox"));
    pitchBox_ =
        addValueRow(form, QStringLiteral("高さ:"), VoiceSettings::kPitchMin, VoiceSettings::kPitchMax);
    pitchBox_->setObjectName(QStringLiteral("pitchBox"));
    volumeBox_ =
        addValueRow(form, QStringLiteral("音量:"), VoiceSettings::kVolumeMin, VoiceSettings::kVolumeMax);
    volumeBox_->setObjectName(QStringLiteral("volumeBox"));
    auto *testRow = new QHBoxLayout;
    sampleEdit_ = new QLineEdit(defaultSampleText(), voiceGroup);
    sampleEdit_->setObjectName(QStringLiteral("sampleEdit"));
    sampleEdit_->setCursorPosition(0);
    testButton_ = new QPushButton(QStringLiteral("テスト"), voiceGroup);
    testButton_->setObjectName(QStringLiteral("testButton"));
    testButton_->setAutoDefault(false);
    testRow->addWidget(sampleEdit_, 1);
    testRow->addWidget(testButton_);
    form->addRow(QStringLiteral("試しに読む文:"), testRow);
    top->addWidget(voiceGroup);
    connect(testButton_, &QPushButton::clicked, this, &VoiceSettingsDialog::test);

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

    setSettings(settings);
    resize(520, 580);
}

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

void VoiceSettingsDialog::selectChoice(QComboBox *box, const QString &name) {
    int i = box->findData(name);
    if (i < 0) {
        // A value the list does not offer (an old setting) stays selectable.
        box->addItem(name, name);
        i = box->count() - 1;
    }
    box->setCurrentIndex(i);
}

void VoiceSettingsDialog::setSettings(const VoiceSettings &settings) {
    const VoiceSettings s = settings.clamped();
    selectChoice(voiceBox_, s.voice);
    selectChoice(variantBox_, s.variant);
    rateBox_->setValue(s.rate);
    pitchBox_->setValue(s.pitch);
    volumeBox_->setValue(s.volume);
}

VoiceSettings VoiceSettingsDialog::settings() const {
    VoiceSettings s;
    s.voice = voiceBox_->currentData().toString();
    s.variant = variantBox_->currentData().toString();
    s.rate = rateBox_->value();
    s.pitch = pitchBox_->value();
    s.volume = volumeBox_->value();
    return s.clamped();
}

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

void VoiceSettingsDialog::removeSelectedEntries() {
    QList<int> rows;
    for (const QModelIndex &i : table_->selectionModel()->selectedIndexes())
        if (!rows.contains(i.row()))
            rows << i.row();
    if (rows.isEmpty() && table_->currentRow() >= 0)
        rows << table_->currentRow();
    std::sort(rows.begin(), rows.end(), std::greater<>());
    for (int r : rows)
        table_->removeRow(r);
}

void VoiceSettingsDialog::restoreDefaults() {
    setSettings(VoiceSettings{});
}

void VoiceSettingsDialog::test() {
    emit testRequested(settings(), dictionary(), sampleText());
}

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
