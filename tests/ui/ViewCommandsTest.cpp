// The view commands of the main window: Go to line, zoom (the view only, never the font
// that is saved or printed), Ctrl+Tab out of the editor, the splitter above the
// attachments panel, and attachment rows that show a name and a size but never where
// a loaded file was unpacked.
#include <QAccessible>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSplitter>
#include <QTextBlock>
#include <QTreeWidget>
#include <QWheelEvent>

#include "AccessibleTree.h"
#include "UiTestSupport.h"
#include "store/EditorSettings.h"
#include "ui/document/AttachmentsPanel.h"
#include "ui/document/EditorZoom.h"
#include "ui/document/FormGoToLine.h"

namespace lockleaf::ui::test {
namespace {

using Kind = ScriptedPrompt::Kind;

// Joined with LF and no break at the end, so a count of 5 gives exactly five blocks in the editor.
// Tests that compare with DocumentText() turn each LF into CR LF first.
QString NumberedLines(int count) {
  QStringList lines;
  for (int i = 1; i <= count; ++i) lines << QStringLiteral("line %1").arg(i);
  return lines.join(QLatin1Char('\n'));
}

// Focus checks, and shortcuts sent as keys, depend on an active window, so tests that use them
// call this first. A failed wait marks the test failed but returns only from this helper.
void ShowAndActivate(EditorHarness& h) {
  h.Main().show();
  h.Main().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&h.Main()));
}

// ---- Go to line ----

// What the user does in the window, and the line the caret ends on (1-based; 2 is where
// it started).
struct GoToCase {
  const char* name;
  std::function<void(QDialog&)> act;
  int expectedLine;
  // Locks the program's epoch while the window is open. Being last with a default, it can be left
  // out by the cases that do not lock.
  bool lockWhileOpen = false;
};

// GoogleTest finds this overload by argument type and prints the case name in its messages instead
// of the raw bytes of the struct.
void PrintTo(const GoToCase& c, std::ostream* os) { *os << c.name; }

class GoToLine : public ::testing::TestWithParam<GoToCase> {};

TEST_P(GoToLine, MovesTheCaretToTheStartOfTheChosenLineOnlyWhenConfirmed) {
  const GoToCase& c = GetParam();
  EditorHarness h;
  h.Main().SetDocumentText(NumberedLines(5).replace(QStringLiteral("\n"), QStringLiteral("\r\n")).toStdString());
  QTextCursor start(h.Main().MemoMain()->document()->findBlockByNumber(1));
  // Block 1 is the second line, as blocks count from 0. Starting three characters in shows that a
  // confirmed move goes to the start of the line and does not keep the column.
  start.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 3);
  h.Main().MemoMain()->setTextCursor(start);
  if (c.lockWhileOpen) {
    h.prompt.whileOpen = [&h](Kind kind, const QString& what) {
      if (kind == Kind::Window && what == QStringLiteral("FormGoToLine")) h.program->Epoch().Lock();
    };
  }
  // Queued before the menu item is triggered, since the answer has to be waiting when the window
  // opens. The reference to the case stays good because the parameter outlives the test body.
  h.prompt.windows.push_back([&c](QDialog& w) {
    auto* spin = Child<QSpinBox>(&w, "SpinEditLine");
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->minimum(), 1);
    EXPECT_EQ(spin->maximum(), 5) << "limited to the document's lines";
    EXPECT_EQ(spin->value(), 2) << "starts at the caret's line";
    c.act(w);
  });
  h.Trigger("MenuItemGoToLine");
  EXPECT_EQ(h.prompt.Texts(Kind::Window), QStringList{"FormGoToLine"});
  EXPECT_TRUE(h.prompt.unexpected.isEmpty()) << h.prompt.unexpected.join(QLatin1Char(',')).toStdString();
  const QTextCursor caret = h.Main().MemoMain()->textCursor();
  EXPECT_EQ(caret.blockNumber() + 1, c.expectedLine);
  // When the window is refused or the program locked, the caret keeps its old column, so column 0
  // is asked for only after a real move.
  if (c.expectedLine != 2) {
    EXPECT_EQ(caret.positionInBlock(), 0);
  }
  EXPECT_FALSE(caret.hasSelection());
  // Also shows that digits and Enter typed in the window never reached the editor's text.
  EXPECT_EQ(h.Main().DocumentText(), NumberedLines(5).replace(QStringLiteral("\n"), QStringLiteral("\r\n")).toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, GoToLine,
    ::testing::Values(
        GoToCase{"Go", [](QDialog& w) {
                   Child<QSpinBox>(&w, "SpinEditLine")->setValue(4);
                   Click(&w, "BitBtnGo");
                 },
                 4},
        GoToCase{"TypedNumberAndEnter", [](QDialog& w) {
                   auto* spin = Child<QSpinBox>(&w, "SpinEditLine");
                   spin->setFocus();
                   // Selected so that the typed 5 replaces the 2 already shown instead of being
                   // added to it.
                   spin->selectAll();
                   QTest::keyClicks(spin, QStringLiteral("5"));
                   QTest::keyClick(spin, Qt::Key_Return);
                 },
                 5},
        GoToCase{"BeyondTheLastLineStopsThere", [](QDialog& w) {
                   // QSpinBox cuts a value above its maximum down to that maximum, so 1000 becomes
                   // 5 here and Go leads to the last line.
                   Child<QSpinBox>(&w, "SpinEditLine")->setValue(1000);
                   Click(&w, "BitBtnGo");
                 },
                 5},
        GoToCase{"Cancel", [](QDialog& w) {
                   Child<QSpinBox>(&w, "SpinEditLine")->setValue(4);
                   Click(&w, "BitBtnCancel");
                 },
                 2},
        GoToCase{"Escape", [](QDialog& w) {
                   Child<QSpinBox>(&w, "SpinEditLine")->setValue(4);
                   QTest::keyClick(&w, Qt::Key_Escape);
                 },
                 2},
        GoToCase{"LockWhileOpen", [](QDialog& w) {
                   Child<QSpinBox>(&w, "SpinEditLine")->setValue(4);
                   Click(&w, "BitBtnGo");
                 },
                 2, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GoToLineWindow, LabelledCaptionedAndReachedByItsKey) {
  TFormGoToLine w;
  // The 12 must turn up again in the label's text, which tells the user how far the numbers go.
  w.Prepare(12, 3);
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Go to line"));
  EXPECT_EQ(w.LabelLine->buddy(), w.SpinEditLine);
  EXPECT_TRUE(w.LabelLine->text().contains(QStringLiteral("12")));
  // With a mnemonic in the label and the spin box as its buddy, the label's Alt key moves the
  // focus to the number.
  EXPECT_FALSE(QKeySequence::mnemonic(w.LabelLine->text()).isEmpty());
  EXPECT_FALSE(w.SpinEditLine->accessibleName().isEmpty());
  EXPECT_EQ(w.BitBtnGo->text(), QStringLiteral("&Go"));
  EXPECT_EQ(w.BitBtnCancel->text(), QStringLiteral("&Cancel"));
  EXPECT_TRUE(w.BitBtnGo->isDefault());
  w.show();
  // Lets the pending layout run, so that the clipping check measures controls at their final
  // sizes.
  QApplication::processEvents();
  EXPECT_TRUE(NamingProblems(&w).isEmpty()) << Lines(NamingProblems(&w));
  EXPECT_TRUE(MnemonicProblems(&w).isEmpty()) << Lines(MnemonicProblems(&w));
  EXPECT_TRUE(ClippingProblems(&w, 4).isEmpty()) << Lines(ClippingProblems(&w, 4));
  EXPECT_EQ(TabOrder(w.SpinEditLine), (QStringList{"SpinEditLine", "BitBtnGo", "BitBtnCancel"}));
  w.hide();

  EditorHarness h;
  ShowAndActivate(h);
  h.Main().MemoMain()->setFocus();
  // An answer that does nothing is enough here: only the record that Ctrl+L opened the window is
  // checked.
  h.prompt.windows.push_back([](QDialog&) {});
  QTest::keyClick(h.Main().MemoMain(), Qt::Key_L, Qt::ControlModifier);
  EXPECT_EQ(h.prompt.Texts(Kind::Window), QStringList{"FormGoToLine"});
}

TEST(GoToLineWindow, TheChosenLineIsScrolledIntoView) {
  EditorHarness h;
  h.Main().resize(600, 400);
  ShowAndActivate(h);
  h.Main().SetDocumentText(NumberedLines(2000).toStdString());
  h.Main().MemoMain()->moveCursor(QTextCursor::Start);
  h.prompt.windows.push_back([](QDialog& w) {
    Child<QSpinBox>(&w, "SpinEditLine")->setValue(1500);
    Click(&w, "BitBtnGo");
  });
  h.Trigger("MenuItemGoToLine");
  QApplication::processEvents();
  TMemo* memo = h.Main().MemoMain();
  EXPECT_EQ(memo->textCursor().blockNumber(), 1499);
  EXPECT_GT(memo->verticalScrollBar()->value(), 0);
  // The cursor rectangle is in viewport coordinates, so it can be compared with the viewport
  // directly. Its centre is used so that a caret touching the edge still counts as visible.
  EXPECT_TRUE(memo->viewport()->rect().contains(memo->cursorRect().center()));
  EXPECT_EQ(h.Main().focusWidget(), memo) << "the caret is where the typing goes";
}

// ---- Zoom ----

double ShownSize(EditorHarness& h) { return h.Main().MemoMain()->font().pointSizeF(); }

TEST(Zoom, KeysAndTheWheelScaleTheViewAndNeverTheSavedFont) {
  EditorHarness h;
  // A base of 10 points keeps the expected sizes whole: one zoom step is a tenth of the base,
  // hence 1 point.
  h.prompt.fonts.push_back(FontChoice{QFont(QStringLiteral("DejaVu Sans"), 10), QColor(Qt::black)});
  h.Trigger("MenuItemFont");
  ASSERT_EQ(ShownSize(h), 10.0);
  ShowAndActivate(h);
  TMemo* memo = h.Main().MemoMain();
  memo->setFocus();

  // The sizes build on each other: 10 goes up to 11 and 12, back to 11, is reset to 10 and then
  // drops to 9. The second step gives 12, not 12.1, because steps are taken from the base and not
  // from the size shown.
  const struct {
    QKeySequence key;
    double size;
  } presses[] = {
      {QKeySequence(Qt::CTRL | Qt::Key_Plus), 11.0},
      {QKeySequence(Qt::CTRL | Qt::Key_Equal), 12.0},
      {QKeySequence(Qt::CTRL | Qt::Key_Minus), 11.0},
      {QKeySequence(Qt::CTRL | Qt::Key_0), 10.0},
      {QKeySequence(Qt::CTRL | Qt::Key_Minus), 9.0},
  };
  for (const auto& p : presses) {
    QTest::keySequence(&h.Main(), p.key);
    EXPECT_EQ(ShownSize(h), p.size) << p.key.toString().toStdString();
  }
  EXPECT_EQ(memo->toPlainText(), QString()) << "no key typed into the text";

  // Qt counts wheel turns in eighths of a degree, so 120 is one notch of an ordinary mouse. The
  // event goes to the viewport, where a scroll area receives its wheel input.
  const auto wheel = [&](int angle, Qt::KeyboardModifiers mods) {
    const QPointF at(10, 10);
    QWheelEvent event(at, memo->viewport()->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(memo->viewport(), &event);
  };
  // The keys left the view at 9 points, so one notch up gives 10.
  wheel(120, Qt::ControlModifier);
  EXPECT_EQ(ShownSize(h), 10.0);
  wheel(60, Qt::ControlModifier);  // half a notch of a touchpad: not yet a step
  EXPECT_EQ(ShownSize(h), 10.0);
  // Together with the 60 before it this makes a full 120, so the part turn must have been
  // remembered.
  wheel(60, Qt::ControlModifier);
  EXPECT_EQ(ShownSize(h), 11.0);
  wheel(-120, Qt::NoModifier);  // scrolls, does not zoom
  EXPECT_EQ(ShownSize(h), 11.0);

  EXPECT_EQ(h.Main().FontDialogFont.font.pointSizeF(), 10.0);
  EXPECT_EQ(h.Main().Zoom()->BaseFont().pointSizeF(), 10.0) << "what is printed";
  // The view stands at 11 points when the window closes, so a 10 in the settings file can only
  // come from the unzoomed font.
  ASSERT_TRUE(h.Close());
  EXPECT_EQ(store::LoadEditorSettings(h.Dir().toStdString()).fontSize, 10);
  h.Restart();
  EXPECT_EQ(ShownSize(h), 10.0) << "a new run starts unzoomed";
}

TEST(Zoom, AnotherFontKeepsTheZoomAndTheRangeHasEnds) {
  EditorHarness h;
  h.prompt.fonts.push_back(FontChoice{QFont(QStringLiteral("DejaVu Sans"), 10), QColor(Qt::black)});
  h.Trigger("MenuItemFont");
  h.Trigger("MenuItemZoomIn");
  h.Trigger("MenuItemZoomIn");
  h.prompt.fonts.push_back(FontChoice{QFont(QStringLiteral("DejaVu Sans"), 20), QColor(Qt::black)});
  h.Trigger("MenuItemFont");
  // The two steps are kept and applied to the new base: 20 plus two times 2 is 24. Losing them
  // would show 20.
  EXPECT_EQ(ShownSize(h), 24.0) << "20 points two steps up";
  EXPECT_EQ(h.Main().FontDialogFont.font.pointSize(), 20);
  EXPECT_EQ(h.program->Settings().fontSize, 20);

  // Far more presses than there are steps. The count itself must stop at the end, or later presses
  // the other way would first have to work off the surplus.
  for (int i = 0; i < 100; ++i) h.Trigger("MenuItemZoomOut");
  EXPECT_EQ(h.Main().Zoom()->Steps(), EditorZoom::kMinSteps);
  EXPECT_GE(ShownSize(h), EditorZoom::kMinPointSize);
  for (int i = 0; i < 100; ++i) h.Trigger("MenuItemZoomIn");
  EXPECT_EQ(h.Main().Zoom()->Steps(), EditorZoom::kMaxSteps);
  const double largest = ShownSize(h);
  h.Trigger("MenuItemZoomIn");
  EXPECT_EQ(ShownSize(h), largest);
  h.Trigger("MenuItemZoomReset");
  EXPECT_EQ(ShownSize(h), 20.0);
}

TEST(Zoom, EveryStepChangesTheSizeFromTheSmallestToTheLargest) {
  for (const QFont& base : {QFont(QStringLiteral("DejaVu Sans"), 6), QFont(QStringLiteral("DejaVu Sans"), 12)}) {
    // Stops one short of the largest step because each pass also looks at steps + 1.
    for (int steps = EditorZoom::kMinSteps; steps < EditorZoom::kMaxSteps; ++steps) {
      const double here = EditorZoom::Scaled(base, steps).pointSizeF();
      const double next = EditorZoom::Scaled(base, steps + 1).pointSizeF();
      // Sizes held at the smallest allowed value may repeat from step to step, so only those above
      // it must grow. The 6 point base is the hard one: 6.6 and 7.2 would both become 7 if sizes
      // were rounded to whole points.
      if (here > EditorZoom::kMinPointSize) {
        EXPECT_LT(here, next) << base.pointSize() << "pt at step " << steps;
      }
    }
  }
  // A font set in pixels has no point size (Qt reports -1), so the pixel size has to be scaled
  // instead: 20 and a tenth is 22.
  QFont pixels;
  pixels.setPixelSize(20);
  EXPECT_EQ(EditorZoom::Scaled(pixels, 1).pixelSize(), 22);
}

// ---- Keys that leave the editor ----

TEST(EditorFocusKeys, CtrlTabLeavesTheEditorAndTabTypesATab) {
  EditorHarness h;
  ShowAndActivate(h);
  TMemo* memo = h.Main().MemoMain();
  memo->setFocus();
  QTest::keyClick(memo, Qt::Key_Tab);
  EXPECT_EQ(memo->toPlainText(), QStringLiteral("\t"));
  EXPECT_EQ(QApplication::focusWidget(), memo);

  QTest::keyClick(memo, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(memo->toPlainText(), QStringLiteral("\t"));
  EXPECT_EQ(QApplication::focusWidget(), h.Main().ListViewAttachments()) << "the next control";

  memo->setFocus();
  // Qt reports Tab with Shift held as Key_Backtab, so the way back needs that key and not Key_Tab.
  QTest::keyClick(memo, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(memo->toPlainText(), QStringLiteral("\t"));
  QWidget* previous = QApplication::focusWidget();
  ASSERT_NE(previous, nullptr);
  EXPECT_EQ(previous->objectName(), QStringLiteral("BitBtnSaveAs")) << "round to the window's last control";
  // The typed tab is an unsaved edit; this leaves none behind at the end of the test.
  h.Main().MarkSaved();
}

// ---- The splitter ----

TEST(AttachmentsSplitter, SetsThePanelsHeightButNeverHidesItsButtons) {
  EditorHarness h;
  h.Main().resize(800, 600);
  ShowAndActivate(h);
  auto* splitter = Child<QSplitter>(&h.Main(), "SplitterAttachments");
  ASSERT_NE(splitter, nullptr);
  ASSERT_EQ(splitter->count(), 2);
  EXPECT_EQ(splitter->widget(0), h.Main().MemoMain());
  EXPECT_EQ(splitter->widget(1), h.Main().Panel());
  auto* panel = h.Main().Panel();
  const int first = panel->height();
  EXPECT_GE(first, 120) << "the designed height at start";

  // The new sizes must add up to the same total, because QSplitter shares out any difference and
  // the panel would then not get exactly 300.
  const int total = splitter->sizes()[0] + splitter->sizes()[1];
  splitter->setSizes({total - 300, 300});
  QApplication::processEvents();
  EXPECT_EQ(panel->height(), 300);
  splitter->setSizes({total, 0});  // dragged all the way down
  QApplication::processEvents();
  EXPECT_GE(panel->height(), panel->minimumSizeHint().height());
  auto* add = Child<QWidget>(&h.Main(), "BitBtnAddFiles");
  // The button's corner is mapped into the panel's coordinates first, as the button may sit in a
  // nested widget. The whole rectangle must lie inside the panel, not just a part of it.
  EXPECT_TRUE(panel->rect().contains(QRect(add->mapTo(panel, QPoint(0, 0)), add->size())));

  h.Trigger("MenuItemShowAttachments");
  QApplication::processEvents();
  EXPECT_FALSE(panel->isVisible());
  EXPECT_EQ(h.Main().MemoMain()->height(), splitter->height()) << "the editor takes the room";
  h.Trigger("MenuItemShowAttachments");
  QApplication::processEvents();
  EXPECT_TRUE(panel->isVisible());
}

TEST(AttachmentsSplitter, ThePanelsHeightIsKeptForTheNextStart) {
  EditorHarness h;
  ShowAndActivate(h);
  auto* splitter = Child<QSplitter>(&h.Main(), "SplitterAttachments");
  ASSERT_NE(splitter, nullptr);
  // Taken before the splitter is moved, as the height that every damaged setting must fall back
  // to.
  const int designed = h.Main().Panel()->height();
  const int total = splitter->sizes()[0] + splitter->sizes()[1];
  splitter->setSizes({total - 250, 250});
  QApplication::processEvents();
  ASSERT_EQ(h.Main().Panel()->height(), 250);
  ASSERT_TRUE(h.Close());
  EXPECT_EQ(store::ReadSettingsValue(h.Dir().toStdString(), "AttachmentsPanelHeight"), "250");

  h.Restart();
  ShowAndActivate(h);
  EXPECT_EQ(h.Main().Panel()->height(), 250);
  ASSERT_TRUE(h.Close());

  // In turn: no number, a negative one, one far too large, a number with something after it, and
  // nothing at all. None may be used even in part, so "250x" must not give 250.
  for (const char* damaged : {"abc", "-5", "99999", "250x", ""}) {
    store::WriteSettingsValues(h.Dir().toStdString(), {{"AttachmentsPanelHeight", damaged}});
    h.Restart();
    ShowAndActivate(h);
    EXPECT_EQ(h.Main().Panel()->height(), designed) << damaged;
    // Destroyed without Close(), so that this editor is gone before the next value is written to
    // its settings.
    h.program.reset();
  }
}

// ---- Attachment rows ----

class LocaleC {
 public:
  // The old default is copied before the body replaces it. Sizes then read with a dot, as in "1.2
  // MB", whatever the machine's language. Tests create this before the harness, so it covers the
  // whole life of the window.
  LocaleC() : before_(QLocale()) { QLocale::setDefault(QLocale::c()); }
  ~LocaleC() { QLocale::setDefault(before_); }

 private:
  QLocale before_;
};

TEST(AttachmentRows, SizesAreReadable) {
  const LocaleC c;
  // Each unit is 1024 of the one before, and 1023 is the last size told in plain bytes. 1258291
  // divided by 1048576 gives 1.2. The LL is needed because 5 << 30 does not fit in a 32-bit int.
  const struct {
    qint64 bytes;
    const char* text;
  } cases[] = {
      {0, "0 bytes"}, {1023, "1023 bytes"}, {1024, "1.0 kB"}, {1258291, "1.2 MB"}, {5LL << 30, "5.0 GB"},
  };
  for (const auto& k : cases) EXPECT_EQ(FileSizeText(k.bytes).toStdString(), k.text) << k.bytes;
}

// Everything a row tells: its columns, its tooltips, and what assistive technology reads.
QStringList Told(QTreeWidget& list, int row) {
  QStringList told;
  QTreeWidgetItem* item = list.topLevelItem(row);
  for (int column = 0; column < list.columnCount(); ++column) {
    told << item->text(column) << item->toolTip(column) << item->statusTip(column) << item->whatsThis(column);
  }
  // May be null where no accessible interface is available; the list then holds only the item's
  // own texts.
  QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&list);
  if (table != nullptr) {
    for (int i = 0; i < table->childCount(); ++i) {
      QAccessibleInterface* cell = table->child(i);
      if (cell == nullptr) continue;
      told << cell->text(QAccessible::Name) << cell->text(QAccessible::Description) << cell->text(QAccessible::Help)
           << cell->text(QAccessible::Value);
    }
  }
  return told;
}

TEST(AttachmentRows, ALoadedRowShowsNameAndSizeAndNothingOfTheTemporaryFolder) {
  const LocaleC c;
  EditorHarness h;
  ShowAndActivate(h);
  h.prompt.openFiles = {TestData(QStringLiteral("msg_type1_attachments.xml"))};
  h.prompt.windows.push_back([](QDialog& w) {
    SetField(&w, "EditMessagePassword", QStringLiteral("Tulip&Anchor 7"));
    Click(&w, "BitBtnGO");
  });
  h.Trigger("MenuItemOpen");
  const QStringList paths = h.Main().Attachments();
  // Without at least one attachment the loop below would check nothing and still pass.
  ASSERT_FALSE(paths.isEmpty());
  QTreeWidget& list = *h.Main().ListViewAttachments();
  ASSERT_EQ(list.topLevelItemCount(), paths.size());
  EXPECT_EQ(list.headerItem()->text(1), QStringLiteral("Size"));
  for (int row = 0; row < paths.size(); ++row) {
    const QFileInfo file(paths[row]);
    ASSERT_TRUE(paths[row].startsWith(h.Main().TempDir())) << "the document keeps the path";
    EXPECT_EQ(list.topLevelItem(row)->text(0), file.fileName());
    EXPECT_EQ(list.topLevelItem(row)->text(1), FileSizeText(file.size()));
    for (const QString& told : Told(list, row)) {
      EXPECT_FALSE(told.contains(QLatin1Char('/'))) << told.toStdString();
      EXPECT_FALSE(told.contains(QStringLiteral("temp"))) << told.toStdString();
    }
  }

  // Copied rows are their names, as shown.
  list.setFocus();
  // The focus is on the list, so Copy acts on the selected rows and not on the editor's text.
  list.selectAll();
  h.Trigger("MenuItemCopy");
  QStringList names;
  for (const QString& path : paths) names << QFileInfo(path).fileName();
  EXPECT_EQ(h.prompt.clipboard, names.join(QLatin1Char('\n')));
}

TEST(AttachmentRows, AnAddedFileTellsWhereItIsAndSizesFollowTheFile) {
  const LocaleC c;
  EditorHarness h;
  const QString path = h.Dir() + QStringLiteral("report.txt");
  {
    // The inner block closes the file, so its five bytes are written out before the panel reads
    // the size.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("12345");
  }
  // One answer for the file dialog, itself a list holding a single path.
  h.prompt.openFileLists = {{path}};
  Click(&h.Main(), "BitBtnAddFiles");
  // This pointer is read again after both size updates, so the test relies on a refresh rewriting
  // the row in place and not building a new one.
  QTreeWidgetItem* row = h.Main().ListViewAttachments()->topLevelItem(0);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->text(0), QStringLiteral("report.txt"));
  EXPECT_EQ(row->text(1), QStringLiteral("5 bytes"));
  EXPECT_EQ(row->toolTip(0), path) << "the user's own file";
  EXPECT_EQ(h.Main().Attachments(), QStringList{path});

  // Saved state and spy are set up after the file was added, so whatever they show later comes
  // from the size updates alone.
  h.Main().MarkSaved();
  QSignalSpy changes(h.Main().Panel(), &TAttachmentsPanel::rowsChanged);
  ShowAndActivate(h);
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::Append));
    // The file now has 5 + 2000 = 2005 bytes, which is 1.96 kB and is shown as 2.0 kB.
    f.write(QByteArray(2000, 'x'));
  }
  // Another program's window in front, then this one again.
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  // Nothing asks for a refresh here: coming back to the window must be enough to read the size
  // again.
  ShowAndActivate(h);
  EXPECT_EQ(row->text(1), QStringLiteral("2.0 kB"));
  QFile::remove(path);
  // Called directly this time, as the window stays active while the file is removed.
  h.Main().Panel()->RefreshSizes();
  EXPECT_EQ(row->text(1), QStringLiteral("missing"));
  EXPECT_EQ(changes.count(), 0) << "a size read again is no edit of the rows";
  EXPECT_TRUE(h.Main().CurrentFileSaved());
}

}  // namespace
}  // namespace lockleaf::ui::test
