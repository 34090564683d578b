// A file named on the editor's command line opens as File > Open opens it: the same
// password window, the same text, attachments and notices, and no unsaved work.
#include <QDialog>
#include <QFile>

#include "UiTestSupport.h"

namespace lockleaf::ui::test {
namespace {

// Opens each sample file twice, once through OpenStartFile and once through the menu, and compares
// what the two runs leave behind. Each run builds its own EditorHarness on the same key store,
// queues an answer for the password window if one is expected, and copies the results into an
// Outcome before the harness goes away. Text, attachment count and notices must match between the
// runs, while the saved flag and the unexpected prompts are checked for the command-line run
// alone.
struct Outcome {
  std::string text;
  qsizetype attachments = 0;
  bool saved = false;
  std::vector<ScriptedPrompt::Notice> notices;
  QStringList unexpected;
};

TEST(StartFile, OpensAsFileOpenWould) {
  struct Case {
    const char* name;
    QString file;
    QString window;    // objectName of the password window, empty when none is asked
    QString password;  // typed into it
  };
  QTemporaryDir textFolder;
  const QString textFile = textFolder.filePath(QStringLiteral("note.txt"));
  {
    QFile f(textFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("first line\nsecond line\n");
  }
  const Case cases[] = {
      {"plain text", textFile, {}, {}},
      {"message with a password", TestData(QStringLiteral("msg_type1_attachments.xml")),
       QStringLiteral("FormGiveMessagePassword"), QStringLiteral("Tulip&Anchor 7")},
      {"message without a password", TestData(QStringLiteral("msg_type2_plain.xml")), {}, {}},
      {"message for the own key", TestData(QStringLiteral("msg_type0_to_alice.xml")),
       QStringLiteral("FormGiveProgramPassword"), QStringLiteral("Juniper*Falls*31")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = [&c](bool fromCommandLine) {
      EditorHarness h(QStringLiteral("store_alice"));
      QString windowShown;
      // The answer is queued before the file is opened, because the password window appears during
      // the open call.
      if (!c.window.isEmpty()) {
        h.prompt.windows.push_back([&c, &windowShown](QDialog& w) {
          windowShown = w.objectName();
          // The two password windows name their edit field differently, so the field is chosen by
          // the expected window.
          SetField(&w, c.window == QStringLiteral("FormGiveMessagePassword") ? "EditMessagePassword" : "EditProgramPassword",
                   c.password);
          Click(&w, "BitBtnGO");
        });
      }
      if (fromCommandLine) {
        h.Main().OpenStartFile(c.file);
      } else {
        h.prompt.openFiles.push_back(c.file);
        h.Trigger("MenuItemOpen");
      }
      // With no window expected, both names stay empty and match.
      EXPECT_EQ(windowShown, c.window);
      return Outcome{h.Main().DocumentText(), h.Main().Attachments().size(), h.Main().CurrentFileSaved(),
                     h.prompt.notices, h.prompt.unexpected};
    };
    const Outcome started = run(true);
    const Outcome opened = run(false);
    // Two runs that both failed to load would also compare equal, so the text must not be empty.
    EXPECT_FALSE(started.text.empty());
    EXPECT_EQ(started.text, opened.text);
    EXPECT_EQ(started.attachments, opened.attachments);
    EXPECT_TRUE(started.saved);
    EXPECT_TRUE(started.notices == opened.notices);
    EXPECT_TRUE(started.unexpected.isEmpty()) << started.unexpected.join('|').toStdString();
  }
}

}  // namespace
}  // namespace lockleaf::ui::test
