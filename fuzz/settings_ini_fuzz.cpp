// Fuzz target: settings.ini as the editor and the page setup window read it.
// Whatever the file holds, saving the settings read from it and reading again
// gives the same settings, the keys the writer does not own survive, and clearing
// the recent files removes them alone.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzScratch.h"
#include "store/EditorSettings.h"
#include "store/StoreError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace st = lockleaf::store;
  static lockleaf::fuzz::Scratch scratch;
  scratch.Input(std::string(st::kSettingsFileName), {reinterpret_cast<const char*>(data), size});
  const auto settings = st::LoadEditorSettings(scratch.Root());
  const auto margin = st::ReadSettingsValue(scratch.Root(), "MarginLeft");
  try {
    st::SaveEditorSettings(scratch.Root(), settings);
  } catch (const st::StoreError&) {
    __builtin_trap();  // the scratch folder is writable
  }
  if (st::LoadEditorSettings(scratch.Root()) != settings) __builtin_trap();
  if (st::ReadSettingsValue(scratch.Root(), "MarginLeft") != margin) __builtin_trap();
  st::WriteSettingsValues(scratch.Root(), {{"MarginLeft", "25"}});
  if (st::ReadSettingsValue(scratch.Root(), "MarginLeft") != "25") __builtin_trap();
  if (st::LoadEditorSettings(scratch.Root()) != settings) __builtin_trap();
  // Clearing the recent files takes them and nothing else.
  auto cleared = settings;
  st::ClearRecentFiles(scratch.Root(), cleared);
  auto expected = settings;
  expected.recentFiles.clear();
  if (cleared != expected || st::LoadEditorSettings(scratch.Root()) != expected) __builtin_trap();
  if (st::ReadSettingsValue(scratch.Root(), "MarginLeft") != "25") __builtin_trap();
  return 0;
}
