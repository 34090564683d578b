// The about window: its text, its look, and the five addresses it opens.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "ui/document/EditorWidgets.h"  // before the support header, which uses the editor widget
#include "UiTestSupport.h"
#include "ui/shell/FormAboutBox.h"

namespace lockleaf::ui {
namespace {

using test::Child;
using test::EditorHarness;

QString Config(std::string_view value) {
  return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

TEST(About, TextTellsWhatTheProgramIsThenThanksAfterADashedLine) {
  const QStringList lines = AboutText().split('\n', Qt::SkipEmptyParts);
  const auto dashes = std::find_if(lines.begin(), lines.end(), [](const QString& l) {
    return l.size() >= 10 && l.count('-') == l.size();
  });
  ASSERT_NE(dashes, lines.end());
  const QString first = QStringList(lines.begin(), dashes).join('\n');
  const QString second = QStringList(dashes + 1, lines.end()).join('\n');
  for (const QString& topic : {QString("AES"), QString("RSA"), QString("XML"), QString("SHA-512"),
                               QString("portable"), QString("files"), Config(config::UrlMaker)}) {
    EXPECT_TRUE(first.contains(topic)) << topic.toStdString();
  }
  EXPECT_TRUE(second.startsWith("Thanks"));
  EXPECT_GE(lines.end() - dashes - 1, 6);  // the heading and one line per thanks
}

TEST(About, WindowOpensItsFiveAddressesThroughTheDesktop) {
  EditorHarness h;
  h.prompt.windows.push_back([](QDialog& about) {
    EXPECT_EQ(about.windowTitle(), "About Box");
    // The keyboard starts on the text, not on a link that would open a page.
    EXPECT_EQ(about.focusWidget(), Child<QPlainTextEdit>(&about, "MemoInfo"));
    // Sized by its layout, never smaller than its contents need.
    EXPECT_EQ(about.size().expandedTo(about.minimumSizeHint()), about.size());
    EXPECT_EQ(Child<QLabel>(&about, "LabelHeader")->text(), "Lockleaf v. 1.2");
    EXPECT_EQ(Child<QLabel>(&about, "LabelMadeBy")->text(), "Made By Corvane");
    EXPECT_EQ(Child<QPlainTextEdit>(&about, "MemoInfo")->toPlainText(), AboutText());
    EXPECT_FALSE(Child<QLabel>(&about, "ImageCorvaneLogo")->pixmap().isNull());
    EXPECT_EQ(Child<QLabel>(&about, "ImageDonate")->pixmap().size(), QSize(64, 34));
    QTest::mouseClick(Child<QLabel>(&about, "ImageCorvaneLogo"), Qt::LeftButton);
    QTest::mouseClick(Child<QLabel>(&about, "ImageDonate"), Qt::LeftButton);
    // The pictures are links for the keyboard too.
    QTest::keyClick(Child<QLabel>(&about, "ImageCorvaneLogo"), Qt::Key_Space);
    QTest::keyClick(Child<QLabel>(&about, "ImageDonate"), Qt::Key_Return);
    test::Click(&about, "BitBtnOfficialPage");
    test::Click(&about, "BitBtnSWDocumentation");
    test::Click(&about, "BitBtnDownloadLatestVersion");
  });
  h.Trigger("MenuItemAbout");
  EXPECT_EQ(h.prompt.Texts(ScriptedPrompt::Kind::Window), QStringList({"FormAboutBox"}));
  EXPECT_EQ(h.prompt.Texts(ScriptedPrompt::Kind::Url),
            QStringList({Config(config::UrlMaker), Config(config::UrlDonate), Config(config::UrlMaker),
                         Config(config::UrlDonate), Config(config::UrlOfficial),
                         Config(config::UrlDocumentation), Config(config::UrlDownload)}));
  EXPECT_TRUE(h.prompt.unexpected.empty());
}

}  // namespace
}  // namespace lockleaf::ui
