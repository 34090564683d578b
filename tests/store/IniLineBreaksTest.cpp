// A value can never end its line: a file name with line breaks written into
// settings.ini would otherwise add keys and sections of its own choosing.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "store/EditorSettings.h"
#include "store/IniText.h"

namespace lockleaf::store {
namespace {

TEST(IniLineBreaks, AValueWithLineBreaksWritesNoOtherKey) {
  const std::string hostile[] = {
      "a.xml\r\nIsRSAKeysGenerated=-1",
      "a.xml\nIsRSAKeysGenerated=-1",
      "a.xml\rIsRSAKeysGenerated=-1",
      "a.xml\r\n[Other]\r\nInjected=1",
  };
  for (const auto& value : hostile) {
    SCOPED_TRACE(value);
    IniText ini;
    ini.Set("Settings", "RecentFile1", value);
    const IniText reread(ini.Text());
    EXPECT_EQ(reread.Keys("Settings"), std::vector<std::string>{"RecentFile1"});
    EXPECT_FALSE(reread.Has("Other", "Injected"));
    const std::string back = reread.Get("Settings", "RecentFile1", "");
    EXPECT_EQ(back.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(back.rfind("a.xml", 0), 0u);

    testing::ScratchDir dir;
    WriteSettingsValues(dir.Path(), {{"RecentFile1", value}});
    const IniText written(testing::ReadFile(dir / "settings.ini"));
    EXPECT_FALSE(written.Has("Settings", "IsRSAKeysGenerated"));
    EXPECT_FALSE(written.Has("Other", "Injected"));
  }
}

}  // namespace
}  // namespace lockleaf::store
