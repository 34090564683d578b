// The page setup window: margins in inches and the parts of the page header,
// kept in settings.ini and read by printing straight from its controls.
#pragma once

#include <QDialog>
#include <QSizeF>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "ui/print/PrintText.h"

class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QLocale;
class QPushButton;

namespace lockleaf::ui {

class Prompt;

// A margin as settings.ini holds it: the locale's general number format
// (shortest form, up to 15 significant digits, the locale's decimal separator).
std::string MarginToText(double inches, const QLocale& locale);
// Read under the same rules; a text written under a "." locale is still read.
// Nothing when the text is no number at all, or not a finite one (nan, inf).
std::optional<double> TextToMargin(std::string_view text, const QLocale& locale);

// The paper the margins are checked against before any printer is chosen: the
// locale's usual one (Letter where the locale measures in US units, else A4), in inches.
QSizeF DefaultPaperInches(const QLocale& locale);

class TFormPageSetup final : public QDialog {
  Q_OBJECT
 public:
  // programDir: the folder of the settings file that keeps the values.
  TFormPageSetup(Prompt& prompt, std::filesystem::path programDir, QWidget* parent = nullptr);
  ~TFormPageSetup() override;

  void LoadPageSetup();
  void SavePageSetup();
  void CheckBoxInsertTitleHChange();

  // What printing reads, whether or not the window was ever shown.
  PageSetupValues Values() const;

  QGroupBox* GroupBoxMargins = nullptr;
  QLabel* LabelTop = nullptr;
  QDoubleSpinBox* FloatSpinEditTop = nullptr;
  QLabel* LabelLeft = nullptr;
  QDoubleSpinBox* FloatSpinEditLeft = nullptr;
  QLabel* LabelRight = nullptr;
  QDoubleSpinBox* FloatSpinEditRight = nullptr;
  QLabel* LabelBottom = nullptr;
  QDoubleSpinBox* FloatSpinEditBottom = nullptr;
  QGroupBox* GroupBoxHeader = nullptr;
  QCheckBox* CheckBoxInsertPageNumberH = nullptr;
  QCheckBox* CheckBoxInsertFilenameH = nullptr;
  QCheckBox* CheckBoxInsertDateTimeH = nullptr;
  QCheckBox* CheckBoxInsertTitleH = nullptr;
  QLineEdit* EditHeaderCaption = nullptr;
  QPushButton* BitBtnClose = nullptr;

 public slots:
  void done(int result) override;

 private:
  void BuildControls();

  Prompt& prompt_;
  std::filesystem::path programDir_;
};

}  // namespace lockleaf::ui
