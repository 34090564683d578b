// The page setup window: its nine keys in settings.ini, the defaults of a first
// start, and the margin texts under different decimal separators.
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QLocale>

#include <vector>

#include "ui/document/EditorWidgets.h"  // before the support header, which uses the editor widget
#include "UiTestSupport.h"
#include "store/EditorSettings.h"
#include "ui/print/FormPageSetup.h"

namespace lockleaf::ui {
namespace {

using test::EditorHarness;

TEST(PageSetupMargins, TextsFollowTheLocaleAndStillReadADot) {
  const QLocale c = QLocale::c();
  const QLocale german(QLocale::German, QLocale::Germany);
  EXPECT_EQ(MarginToText(0.5, c), "0.5");
  EXPECT_EQ(MarginToText(1.0, c), "1");
  EXPECT_EQ(MarginToText(0.5, german), "0,5");
  EXPECT_EQ(MarginToText(999.0, german), "999");
  // The comparison below is between optionals, so a refused text passes only when TextToMargin
  // returns no value at all. A zero or a default in its place would fail, also for "nan" and
  // "inf", which number parsers often accept.
  const struct {
    const char* text;
    QLocale locale;
    std::optional<double> inches;
  } cases[] = {
      {"0.5", c, 0.5}, {"0,5", german, 0.5}, {"0.5", german, 0.5},  // written under a "." locale
      {"12", german, 12.0}, {"abc", c, std::nullopt}, {"", c, std::nullopt},
      {"nan", c, std::nullopt}, {"inf", c, std::nullopt}, {"-inf", german, std::nullopt},
  };
  for (const auto& k : cases) EXPECT_EQ(TextToMargin(k.text, k.locale), k.inches) << k.text;
}

TEST(PageSetupWindow, FirstStartDefaultsThenKeysWrittenOnCloseAndReadBack) {
  EditorHarness h;
  TFormPageSetup& w = h.program->PageSetupWindow();
  PageSetupValues first = w.Values();
  // About 2 cm on every side, and a title that prints nothing until one is typed.
  for (const double margin : {first.marginTop, first.marginLeft, first.marginRight, first.marginBottom})
    EXPECT_EQ(margin, 0.75);
  EXPECT_FALSE(first.headerPageNumber || first.headerFilename || first.headerDateTime || first.headerTitle);
  EXPECT_EQ(first.headerTitleText, "");
  EXPECT_FALSE(w.EditHeaderCaption->isEnabled());
  EXPECT_EQ(w.CheckBoxInsertDateTimeH->text(), "Insert &date && time");

  // The handler has to be queued before the trigger below, since it acts on the window which that
  // trigger opens. The cast inside is unchecked, so the next window to open must be the page
  // setup.
  h.prompt.windows.push_back([](QDialog& dialog) {
    auto& p = static_cast<TFormPageSetup&>(dialog);
    // The right margin is left alone on purpose of the later check: the file must hold 0.75 for
    // it, so an untouched default is written along with the changed values.
    p.FloatSpinEditLeft->setValue(0.5);
    p.FloatSpinEditTop->setValue(2);
    p.FloatSpinEditBottom->setValue(1.25);
    p.CheckBoxInsertPageNumberH->setChecked(true);
    p.CheckBoxInsertTitleH->setChecked(true);
    EXPECT_TRUE(p.EditHeaderCaption->isEnabled());
    p.EditHeaderCaption->setText("Minutes");
  });
  h.Trigger("MenuItemPageSetup");

  const auto dir = std::filesystem::path(h.Dir().toStdString());
  // Fractions are written with the system's separator, so the expected texts are built with the
  // same locale, while "2" has no fraction and can stand as a literal. Ticked boxes are stored as
  // -1 and the others as 0.
  const QLocale locale = QLocale::system();
  const std::pair<const char*, std::string> expected[] = {
      {"MarginLeft", MarginToText(0.5, locale)}, {"MarginRight", MarginToText(0.75, locale)},
      {"MarginTop", "2"}, {"MarginBottom", MarginToText(1.25, locale)},
      {"EnableHeaderPageNumber", "-1"}, {"EnableHeaderFilename", "0"},
      {"EnableHeaderDateTime", "0"}, {"EnableHeaderTitle", "-1"}, {"HeaderTitle", "Minutes"},
  };
  for (const auto& [key, value] : expected) EXPECT_EQ(store::ReadSettingsValue(dir, key), value) << key;

  h.Restart();
  // The window is fetched again through the harness after the restart instead of using the
  // reference taken at the start. Exact comparison is fine for 0.5, 2 and 1.25, which binary
  // floating point holds without rounding.
  const PageSetupValues again = h.program->PageSetupWindow().Values();
  EXPECT_EQ(again.marginLeft, 0.5);
  EXPECT_EQ(again.marginTop, 2.0);
  EXPECT_EQ(again.marginBottom, 1.25);
  EXPECT_TRUE(again.headerPageNumber);
  EXPECT_TRUE(again.headerTitle);
  EXPECT_EQ(again.headerTitleText, "Minutes");
  // Nobody ticks the box in this run, so the caption field can be enabled only as a result of the
  // loaded title setting.
  EXPECT_TRUE(h.program->PageSetupWindow().EditHeaderCaption->isEnabled());
}

TEST(PageSetupWindow, UnreadableValuesFallBackWithoutStoppingTheProgram) {
  EditorHarness h;
  const auto dir = std::filesystem::path(h.Dir().toStdString());
  // Two bad values are mixed with two good ones to show that each falls back alone: "a lot"
  // becomes 0.75 while the 0.5 beside it is kept, and "maybe" reads as false while "true" counts
  // as ticked.
  store::WriteSettingsValues(dir, {{"MarginTop", "a lot"}, {"MarginLeft", "0.5"},
                                   {"EnableHeaderFilename", "maybe"}, {"EnableHeaderDateTime", "true"}});
  h.Restart();
  const PageSetupValues v = h.program->PageSetupWindow().Values();
  EXPECT_EQ(v.marginTop, 0.75);
  EXPECT_EQ(v.marginLeft, 0.5);
  EXPECT_FALSE(v.headerFilename);
  EXPECT_TRUE(v.headerDateTime);
  EXPECT_TRUE(h.prompt.Messages().isEmpty());
}

TEST(PageSetupWindow, MarginsWithoutRoomAreRefusedAndReadAsTheDefaults) {
  EditorHarness h;
  const auto dir = std::filesystem::path(h.Dir().toStdString());
  // Read back: margins that meet fall back to the defaults as a whole, a lone
  // unreadable one alone.
  const struct {
    const char* name;
    // Only some keys are stored per case. In the second case no right margin is given, yet 0.75 is
    // expected for it, because two margins that meet send the other pair back to the defaults too.
    // In the third, the right margin of 1 survives next to an unreadable left one.
    std::vector<std::pair<std::string, std::string>> stored;
    double left, right, top;
  } cases[] = {
      {"sides meet", {{"MarginLeft", "5"}, {"MarginRight", "5"}, {"MarginTop", "1"}}, 0.75, 0.75, 0.75},
      {"top and bottom meet", {{"MarginLeft", "1"}, {"MarginTop", "20"}, {"MarginBottom", "0"}}, 0.75, 0.75, 0.75},
      {"not a number", {{"MarginLeft", "nan"}, {"MarginRight", "1"}, {"MarginTop", "inf"}}, 0.75, 1, 0.75},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store::WriteSettingsValues(dir, c.stored);
    h.Restart();
    const PageSetupValues v = h.program->PageSetupWindow().Values();
    EXPECT_EQ(v.marginLeft, c.left);
    EXPECT_EQ(v.marginRight, c.right);
    EXPECT_EQ(v.marginTop, c.top);
    // Without this reset a case would inherit margins from the one before, such as the 5 inches on
    // the right from the first. The zeros of the last round are also what the window part below
    // starts from.
    store::WriteSettingsValues(dir, {{"MarginLeft", "0"}, {"MarginRight", "0"}, {"MarginTop", "0"},
                                     {"MarginBottom", "0"}});
  }

  // In the window: closing is refused until the margins leave room, and nothing is written before.
  h.Restart();
  h.prompt.Clear();
  h.prompt.windows.push_back([&](QDialog& dialog) {
    auto& p = static_cast<TFormPageSetup&>(dialog);
    p.FloatSpinEditLeft->setValue(500);
    p.close();
    EXPECT_TRUE(p.isVisible());
    // The 0 comes from the reset at the end of the loop, so finding it here shows that the refused
    // close stored nothing of the 500.
    EXPECT_EQ(store::ReadSettingsValue(dir, "MarginLeft"), "0");
    p.FloatSpinEditLeft->setValue(1);
    p.close();
    EXPECT_FALSE(p.isVisible());
  });
  h.Trigger("MenuItemPageSetup");
  // One message for two attempts to close: the first was refused with it, the second went through
  // silently.
  EXPECT_EQ(h.prompt.Messages(), QStringList({"The margins leave no room to print"}));
  EXPECT_EQ(store::ReadSettingsValue(dir, "MarginLeft"), "1");
}

}  // namespace
}  // namespace lockleaf::ui
