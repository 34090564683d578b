// Build tool: writes the key store of a new installation for the default
// program password. Usage: lockleaf-make-initial-store TARGET [COPY_IF_ABSENT]
// The copy beside the executables is written only when absent, so a rebuild
// never replaces a store that a developer's runs have changed.
#include <filesystem>
#include <iostream>

#include "LockleafConfig.h"
#include "store/AtomicFile.h"
#include "store/KeyStore.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: lockleaf-make-initial-store TARGET [COPY_IF_ABSENT]\n";
    return 2;
  }
  try {
    const auto bytes = lockleaf::store::MakeInitialKeyStore(lockleaf::config::DefaultProgramPassword);
    lockleaf::store::WriteFileAtomically(argv[1], bytes);
    if (argc == 3 && !std::filesystem::exists(argv[2])) lockleaf::store::WriteFileAtomically(argv[2], bytes);
  } catch (const std::exception& e) {
    std::cerr << "lockleaf-make-initial-store: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
