// The page setup window and its nine keys in settings.ini.
#include "ui/print/FormPageSetup.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPageSize>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <utility>
#include <vector>

#include "store/EditorSettings.h"
#include "ui/seam/Guard.h"

namespace lockleaf::ui {

namespace {

// Builds the page setup window and carries its values between the fields and the settings file.
// The constructor creates the controls first and then loads into them, replacing missing or
// unusable values with defaults. Closing passes through done(), which checks the margins against
// the usual paper, saves and only then lets the window go. Margins are written in the system
// locale and read back in it first, with the C locale as the second try. Values() gives the
// current state of the fields, saved or not.
constexpr const char* kMarginTop = "MarginTop";
constexpr const char* kMarginLeft = "MarginLeft";
constexpr const char* kMarginRight = "MarginRight";
constexpr const char* kMarginBottom = "MarginBottom";
constexpr const char* kPageNumber = "EnableHeaderPageNumber";
constexpr const char* kFilename = "EnableHeaderFilename";
constexpr const char* kDateTime = "EnableHeaderDateTime";
constexpr const char* kTitle = "EnableHeaderTitle";
constexpr const char* kHeaderTitle = "HeaderTitle";

// The field itself enforces the limits: a loaded -1 becomes 0, 2000 becomes 999, and 0.756 is
// rounded to 0.76, which is also what a later save writes.
QDoubleSpinBox* MarginField(QWidget* parent, const char* name) {
  auto* field = new QDoubleSpinBox(parent);
  field->setObjectName(QString::fromLatin1(name));
  field->setRange(0.0, 999.0);
  field->setSingleStep(1.0);
  field->setDecimals(2);
  // Comes after the range and decimals, as the size hint is worked out from the widest text they
  // allow.
  field->setMinimumSize(field->sizeHint());
  return field;
}

QLabel* NamedLabel(const QString& text, QWidget* parent, const char* name) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

QCheckBox* Tick(const QString& caption, QWidget* parent, const char* name) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(QString::fromLatin1(name));
  return box;
}

}  // namespace

// Fifteen significant digits give a two-decimal value back without binary noise, and the 'g'
// format drops trailing zeros: 1.50 becomes "1.5", or "1,5" where the locale has a decimal comma.
// Without the option, large numbers would get group separators.
std::string MarginToText(double inches, const QLocale& locale) {
  QLocale plain = locale;
  plain.setNumberOptions(QLocale::OmitGroupSeparator);
  return plain.toString(inches, 'g', 15).toStdString();
}

// The second try is for text with a decimal point in a locale that does not accept it. Empty text
// fails both tries and gives nothing. "inf" and "nan" do convert, so they need the separate test
// for a finite number. The range is not checked here: a negative number is returned as it is.
std::optional<double> TextToMargin(std::string_view text, const QLocale& locale) {
  const QString value = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed();
  bool ok = false;
  double inches = locale.toDouble(value, &ok);
  if (!ok) inches = QLocale::c().toDouble(value, &ok);
  if (!ok || !std::isfinite(inches)) return std::nullopt;
  return inches;
}

// Letter, 8.5 by 11 inches, is used for the US system only; the metric and the UK imperial systems
// get A4, about 8.27 by 11.69 inches. Loading and closing both measure the margins against this
// size, not against a chosen printer's paper.
QSizeF DefaultPaperInches(const QLocale& locale) {
  const QPageSize paper(locale.measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter
                                                                                : QPageSize::A4);
  return paper.size(QPageSize::Inch);
}

TFormPageSetup::TFormPageSetup(Prompt& prompt, std::filesystem::path programDir, QWidget* parent)
    : QDialog(parent, Qt::Tool), prompt_(prompt), programDir_(std::move(programDir)) {
  setObjectName(QStringLiteral("FormPageSetup"));
  setWindowTitle(QStringLiteral("Page setup"));
  // Has to run before the resize, whose minimum comes from the layouts, and before the loading,
  // which writes into the controls.
  BuildControls();
  // 290 x 301 at the usual font; more where a larger font or scale needs it.
  resize(QSize(290, 301).expandedTo(minimumSizeHint()));
  // A settings file that cannot be read leaves the defaults; the program goes on.
  Guard(prompt_, [this] { LoadPageSetup(); });
}

TFormPageSetup::~TFormPageSetup() {
}

void TFormPageSetup::BuildControls() {
  GroupBoxMargins = new QGroupBox(QStringLiteral("Margins (inches)"), this);
  GroupBoxMargins->setObjectName(QStringLiteral("GroupBoxMargins"));
  LabelTop = NamedLabel(QStringLiteral("&Top"), GroupBoxMargins, "LabelTop");
  FloatSpinEditTop = MarginField(GroupBoxMargins, "FloatSpinEditTop");
  LabelLeft = NamedLabel(QStringLiteral("&Left"), GroupBoxMargins, "LabelLeft");
  FloatSpinEditLeft = MarginField(GroupBoxMargins, "FloatSpinEditLeft");
  LabelRight = NamedLabel(QStringLiteral("&Right"), GroupBoxMargins, "LabelRight");
  FloatSpinEditRight = MarginField(GroupBoxMargins, "FloatSpinEditRight");
  LabelBottom = NamedLabel(QStringLiteral("&Bottom"), GroupBoxMargins, "LabelBottom");
  FloatSpinEditBottom = MarginField(GroupBoxMargins, "FloatSpinEditBottom");
  // Each field is named by its own label, not by the group around all four.
  LabelTop->setBuddy(FloatSpinEditTop);
  LabelLeft->setBuddy(FloatSpinEditLeft);
  LabelRight->setBuddy(FloatSpinEditRight);
  LabelBottom->setBuddy(FloatSpinEditBottom);

  // Laid out like a compass: Top above, Left and Right in the middle, Bottom below.
  auto* compass = new QGridLayout(GroupBoxMargins);
  compass->setVerticalSpacing(2);
  compass->setContentsMargins(6, 4, 6, 4);
  // Each label sits in the row directly above its field, so the rows go in pairs: 0 and 1 for Top,
  // 2 and 3 for Left and Right, 4 and 5 for Bottom.
  compass->addWidget(LabelTop, 0, 1, Qt::AlignHCenter);
  compass->addWidget(FloatSpinEditTop, 1, 1);
  compass->addWidget(LabelLeft, 2, 0, Qt::AlignHCenter);
  compass->addWidget(LabelRight, 2, 2, Qt::AlignHCenter);
  compass->addWidget(FloatSpinEditLeft, 3, 0);
  compass->addWidget(FloatSpinEditRight, 3, 2);
  compass->addWidget(LabelBottom, 4, 1, Qt::AlignHCenter);
  compass->addWidget(FloatSpinEditBottom, 5, 1);

  GroupBoxHeader = new QGroupBox(QStringLiteral("Header"), this);
  GroupBoxHeader->setObjectName(QStringLiteral("GroupBoxHeader"));
  CheckBoxInsertPageNumberH =
      Tick(QStringLiteral("Insert &page number"), GroupBoxHeader, "CheckBoxInsertPageNumberH");
  CheckBoxInsertFilenameH = Tick(QStringLiteral("Insert &filename"), GroupBoxHeader, "CheckBoxInsertFilenameH");
  // "&&" shows a single ampersand.
  CheckBoxInsertDateTimeH =
      Tick(QStringLiteral("Insert &date && time"), GroupBoxHeader, "CheckBoxInsertDateTimeH");
  CheckBoxInsertTitleH = Tick(QStringLiteral("Insert t&itle"), GroupBoxHeader, "CheckBoxInsertTitleH");
  EditHeaderCaption = new QLineEdit(GroupBoxHeader);
  EditHeaderCaption->setObjectName(QStringLiteral("EditHeaderCaption"));
  EditHeaderCaption->setText(QString::fromUtf8(store::kDefaultHeaderTitle.data(),
                                               static_cast<qsizetype>(store::kDefaultHeaderTitle.size())));
  // Matches the title box, which starts unticked; from then on CheckBoxInsertTitleHChange keeps
  // the two in step.
  EditHeaderCaption->setEnabled(false);
  // The edit has no label as its buddy, so a screen reader needs this name to announce it.
  EditHeaderCaption->setAccessibleName(QStringLiteral("Header title"));

  auto* ticks = new QVBoxLayout(GroupBoxHeader);
  ticks->setSpacing(2);
  ticks->setContentsMargins(6, 4, 6, 4);
  ticks->addWidget(CheckBoxInsertPageNumberH);
  ticks->addWidget(CheckBoxInsertFilenameH);
  ticks->addWidget(CheckBoxInsertDateTimeH);
  auto* titleRow = new QHBoxLayout;
  titleRow->addWidget(CheckBoxInsertTitleH);
  // The stretch gives the edit all the width that the tick box leaves over.
  titleRow->addWidget(EditHeaderCaption, 1);
  ticks->addLayout(titleRow);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(6, 6, 6, 6);
  column->addWidget(GroupBoxMargins);
  column->addWidget(GroupBoxHeader);
  // Takes up spare height, so the groups stay at the top and the button at the bottom when the
  // window grows.
  column->addStretch(1);
  // Escape and the title bar close the window too; the button is the way a keyboard or
  // screen reader user finds.
  BitBtnClose = new QPushButton(QStringLiteral("&Close"), this);
  BitBtnClose->setObjectName(QStringLiteral("BitBtnClose"));
  // Otherwise the dialog could treat this as its default button, and Enter in a field would close
  // the window.
  BitBtnClose->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(BitBtnClose);
  column->addLayout(buttons);
  // accept() leads to done(), so the button gets the same margin check and save as the other ways
  // of closing.
  connect(BitBtnClose, &QPushButton::clicked, this, &QDialog::accept);

  connect(CheckBoxInsertTitleH, &QCheckBox::toggled, this, [this] { CheckBoxInsertTitleHChange(); });
}

// Only the enabled state changes. The title text stays in the edit while the box is unticked, and
// it is saved too, so ticking the box again brings it back.
void TFormPageSetup::CheckBoxInsertTitleHChange() {
  EditHeaderCaption->setEnabled(CheckBoxInsertTitleH->isChecked());
}

void TFormPageSetup::LoadPageSetup() {
  const auto dir = programDir_;
  const QLocale locale = QLocale::system();
  const auto margin = [&](const char* key, QDoubleSpinBox* field) {
    // A missing key reads as empty text, which converts to nothing.
    const auto text = store::ReadSettingsValue(dir, key).value_or("");
    // Text that is missing or is no number gives the default margin; a number outside the field's
    // range is moved to the nearest limit instead.
    field->setValue(TextToMargin(text, locale).value_or(store::kDefaultMarginInches));
  };
  const auto tick = [&](const char* key, QCheckBox* box) {
    // A missing key is read as "0", and text that cannot be converted leaves the box unticked.
    const auto text = store::ReadSettingsValue(dir, key).value_or("0");
    box->setChecked(store::TextToBool(text).value_or(false));
  };
  margin(kMarginTop, FloatSpinEditTop);
  margin(kMarginLeft, FloatSpinEditLeft);
  margin(kMarginRight, FloatSpinEditRight);
  margin(kMarginBottom, FloatSpinEditBottom);
  // Margins that leave nothing to print on the usual paper fall back to the defaults.
  const QSizeF paper = DefaultPaperInches(locale);
  // Runs after all four fields are filled, because opposite margins count together: 5 inches left
  // and 5 right are each within range, but their sum of 10 is wider than A4. All four are reset
  // then, so no mixture of stored and default margins remains.
  if (!MarginsLeaveRoom(Values(), paper.width(), paper.height())) {
    for (QDoubleSpinBox* field : {FloatSpinEditTop, FloatSpinEditLeft, FloatSpinEditRight, FloatSpinEditBottom})
      field->setValue(store::kDefaultMarginInches);
  }
  tick(kPageNumber, CheckBoxInsertPageNumberH);
  tick(kFilename, CheckBoxInsertFilenameH);
  tick(kDateTime, CheckBoxInsertDateTimeH);
  tick(kTitle, CheckBoxInsertTitleH);
  EditHeaderCaption->setText(QString::fromStdString(
      store::ReadSettingsValue(dir, kHeaderTitle).value_or(std::string(store::kDefaultHeaderTitle))));
  // Called directly because toggled() is not emitted when the loaded state equals the one the box
  // already had.
  CheckBoxInsertTitleHChange();
}

void TFormPageSetup::SavePageSetup() {
  // Read afresh here and in LoadPageSetup, so the decimal mark written is the one tried first at
  // the next load, as long as the system locale stays the same.
  const QLocale locale = QLocale::system();
  const auto flag = [](const QCheckBox* box) { return store::BoolToText(box->isChecked()); };
  const std::vector<std::pair<std::string, std::string>> values = {
      {kMarginLeft, MarginToText(FloatSpinEditLeft->value(), locale)},
      {kMarginRight, MarginToText(FloatSpinEditRight->value(), locale)},
      {kMarginTop, MarginToText(FloatSpinEditTop->value(), locale)},
      {kMarginBottom, MarginToText(FloatSpinEditBottom->value(), locale)},
      {kPageNumber, flag(CheckBoxInsertPageNumberH)},
      {kFilename, flag(CheckBoxInsertFilenameH)},
      {kDateTime, flag(CheckBoxInsertDateTimeH)},
      {kTitle, flag(CheckBoxInsertTitleH)},
      {kHeaderTitle, EditHeaderCaption->text().toStdString()},
  };
  // All nine values go to the store in a single call, not key by key.
  store::WriteSettingsValues(programDir_, values);
}

// The title text is filled in even when its box is unticked, so a caller has to look at
// headerTitle before using it.
PageSetupValues TFormPageSetup::Values() const {
  PageSetupValues v;
  v.marginLeft = FloatSpinEditLeft->value();
  v.marginRight = FloatSpinEditRight->value();
  v.marginTop = FloatSpinEditTop->value();
  v.marginBottom = FloatSpinEditBottom->value();
  v.headerPageNumber = CheckBoxInsertPageNumberH->isChecked();
  v.headerFilename = CheckBoxInsertFilenameH->isChecked();
  v.headerDateTime = CheckBoxInsertDateTimeH->isChecked();
  v.headerTitle = CheckBoxInsertTitleH->isChecked();
  v.headerTitleText = EditHeaderCaption->text();
  return v;
}

// Both accept() and reject() end here, so Escape and the title bar save the settings as the button
// does; there is no way to close that discards the changes. With margins that leave no room, the
// early return skips QDialog::done, and neither the saving nor the closing happens.
void TFormPageSetup::done(int result) {
  // The window stays open until the margins leave room to print.
  const QSizeF paper = DefaultPaperInches(QLocale::system());
  if (!MarginsLeaveRoom(Values(), paper.width(), paper.height())) {
    prompt_.Warning(QString::fromLatin1(kNoRoomToPrint));
    return;
  }
  // Saving uses the checked values while the window is still open. The result code plays no part
  // in whether they are saved; it is only passed on to QDialog.
  Guard(prompt_, [this] { SavePageSetup(); });
  QDialog::done(result);
}

}  // namespace lockleaf::ui
