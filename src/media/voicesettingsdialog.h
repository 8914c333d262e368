#pragma once
// The speech engine's voice settings dialog ("音声の調節"), wholly in
// Japanese: the synthesiser (Open JTalk or espeak-ng), the voice by its
// Japanese name, speed, pitch in half-tones, timbre (Open JTalk's all-pass
// constant), volume, a sample line played with the values as they stand
// ("試聴"), and the reading dictionary as an editable table. The dialog only
// edits copies; the engine takes the values when the dialog is accepted.

#include "media/readingdictionary.h"
#include "media/voicesettings.h"

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;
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
    // What the machine offers.
    struct Choices {
        bool jtalkAvailable = false;
        bool espeakAvailable = false;
        QList<VoiceChoice> htsVoices;      // name: the .htsvoice file
        QList<VoiceChoice> espeakVariants; // name: the variant ("" for none)
    };
    VoiceSettingsDialog(const QString &title, const VoiceSettings &settings,
                        const ReadingDictionary &dictionary, const Choices &choices,
                        QWidget *parent = nullptr);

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
    void test();                  // "試聴"

    // Refuses (with a message) while a row has only one side filled in.
    void accept() override;

    QComboBox *engineBox() const { return engineBox_; }
    QComboBox *voiceBox() const { return voiceBox_; }
    QSpinBox *speedBox() const { return speedBox_; }
    QSpinBox *pitchBox() const { return pitchBox_; }
    QDoubleSpinBox *timbreBox() const { return timbreBox_; }
    QSpinBox *volumeBox() const { return volumeBox_; }
    QLineEdit *sampleEdit() const { return sampleEdit_; }
    QPushButton *testButton() const { return testButton_; }
    QTableWidget *table() const { return table_; }

  signals:
    void testRequested(const k73::VoiceSettings &settings, const k73::ReadingDictionary &dictionary,
                       const QString &text);

  private:
    QSpinBox *addValueRow(QFormLayout *form, const QString &label, int min, int max);
    void appendRow(const QString &surface, const QString &reading);
    SynthKind chosenEngine() const;
    // Fills the voice box with the chosen synthesiser's voices.
    void showVoices();

    Choices choices_;
    // The voice of each synthesiser, kept while the other is chosen.
    QString htsVoice_;
    QString espeakVariant_;
    QComboBox *engineBox_ = nullptr;
    QComboBox *voiceBox_ = nullptr;
    QSpinBox *speedBox_ = nullptr;
    QSpinBox *pitchBox_ = nullptr;
    QDoubleSpinBox *timbreBox_ = nullptr;
    QSpinBox *volumeBox_ = nullptr;
    QLineEdit *sampleEdit_ = nullptr;
    QPushButton *testButton_ = nullptr;
    QTableWidget *table_ = nullptr;
};

} // namespace k73
