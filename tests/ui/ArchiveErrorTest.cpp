// Opening a message whose archive passes its MD5 check but cannot be unpacked:
// the editor shows the text and then the reason, instead of dropping it.
#include <QFile>

#include "UiTestSupport.h"
#include "crypto/Base64.h"
#include "crypto/Hex.h"
#include "crypto/Md5.h"
#include "store/MessageFile.h"

namespace lockleaf::ui::test {
namespace {

using Kind = ScriptedPrompt::Kind;

TEST(OpenMessage, ExtractionErrorOfAVerifiedArchiveIsShown) {
  EditorHarness h;
  const std::filesystem::path dir = h.Dir().toStdString();
  std::string text;
  for (int i = 0; i < 4000; ++i) text += "line " + std::to_string(i) + " of the notes\r\n";
  {
    QFile f(QString::fromStdString((dir / "notes.txt").string()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.data(), static_cast<qint64>(text.size()));
  }
  std::string zip;
  {
    const store::WorkFolder work(dir);
    const std::vector<std::filesystem::path> files{dir / "notes.txt"};
    const auto archive = store::ZipAttachments(files, work);
    zip.resize(archive->Size());
    archive->ReadAt(0, {zip.data(), zip.size()});
  }
  // The deflated data garbled; the digest is taken afterwards, so it matches.
  ASSERT_GT(zip.size(), 600u);
  std::fill(zip.begin() + 200, zip.begin() + 400, '\xA5');
  crypto::Md5 md5;
  md5.Update({reinterpret_cast<const std::uint8_t*>(zip.data()), zip.size()});
  const auto digest = md5.Final();
  const std::string xml = "<Root><Message><Type>2</Type><AESPass>None</AESPass><Body>QUJD</Body><Files>" +
                          crypto::Base64Encode(zip) + "</Files><FilesMD5>" +
                          crypto::HexLower({digest.data(), digest.size()}) + "</FilesMD5></Message></Root>";
  const QString path = h.Dir() + QStringLiteral("damaged.xml");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(xml.data(), static_cast<qint64>(xml.size()));
  }
  h.prompt.openFiles.push_back(path);
  h.Trigger("MenuItemOpen");
  EXPECT_EQ(h.Main().DocumentText(), "ABC");
  const QStringList errors = h.prompt.Texts(Kind::Error);
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].contains(QStringLiteral("damaged"))) << errors[0].toStdString();
}

}  // namespace
}  // namespace lockleaf::ui::test
