#pragma once
// The speech engine's voice settings dialog ("音声の調節"): voice and variant,
// speed, pitch and volume, a test line spoken with the values as they stand,
// and the reading dictionary as an editable table. The dialog only edits
// copies; the engine takes the values when the dialog is accepted.

#include "media/readingdictionary.h"
#include "media/voicesettings.h"

#include <QDialog>

class QComboBox;
class QFormLayout;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QTableWidget;

namespace k73 {

class VoiceSettingsDialog : public QDialog {
    Q_OBJECT
  public:
    VoiceSettingsDialog(const QString &title, const VoiceSettings &settings,
                        const ReadingDictionary &dictionary, const QList<VoiceChoice> &voices,
                        const QList<VoiceChoice> &variants, QWidget *parent = nullptr);

    // The values as the controls hold them.
    VoiceSettings settings() const;
    void setSettings(const VoiceSettings &settings);
    // The table's complete rows (readings in katakana); rows left wholly empty
    // are not entries.
    ReadingDictionary dictionary() const;
    QString sampleText() const;
    static QString defaultSampleText();

    // What the buttons do.
    void addEntry();              // "追加": a new empty row, ready for typing
    void removeSelectedEntries(); // "削除"
    void restoreDefaults();       // "標準に戻す": voice values only, the dictionary stays
    void test();                  // "テスト"

    // Refuses (with a message) while a row has only one side filled in.
    void accept() override;

    QComboBox *voiceBox() const { return voiceBox_; }
    QComboBox *variantBox() const { return variantBox_; }
    QSpinBox *rateBox() const { return rateBox_; }
    QSpinBox *pitchBox() const { return pitchBox_; }
    QSpinBox *volumeBox() const { return volumeBox_; }
    QLineEdit *sampleEdit() const { return sampleEdit_; }
    QPushButton *testButton() const { return testButton_; }
    QTableWidget *table() const { return table_; }

  signals:
    void testRequested(const k73::VoiceSettings &settings, const k73::ReadingDictionary &dictionary,
                       const QString &text);

  private:
    QSpinBox *addValueRow(QFormLayout *form, const QString &label, int min, int max);
    static void selectChoice(QComboBox *box, const QString &name);
    void appendRow(const QString &surface, const QString &reading);

    QComboBox *voiceBox_ = nullptr;
    QComboBox *variantBox_ = nullptr;
    QSpinBox *rateBox_ = nullptr;
    QSpinBox *pitchBox_ = nullptr;
    QSpinBox *volumeBox_ = nullptr;
    QLineEdit *sampleEdit_ = nullptr;
    QPushButton *testButton_ = nullptr;
    QTableWidget *table_ = nullptr;
};

} // namespace k73
