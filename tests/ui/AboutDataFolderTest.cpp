// The about window tells which data folder the running copy uses.
#include <QDialog>
#include <QLabel>

#include "ui/shell/FormAboutBox.h"
#include "UiTestSupport.h"

namespace lockleaf::ui::test {
namespace {

TEST(AboutDataFolder, WindowNamesTheFolderInUse) {
  EditorHarness h;
  QDialog* about = &h.program->AboutBox();
  const QLabel* label = Child<QLabel>(about, "LabelDataFolder");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->toolTip(), h.Dir());
  EXPECT_TRUE(label->text().startsWith(QStringLiteral("Data folder: "))) << label->text().toStdString();
  EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
}

}  // namespace
}  // namespace lockleaf::ui::test
