// Helpers of the store tests: fixture paths, the manifest and alice's keys, file
// snapshots, XML elements.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "LockleafConfig.h"
#include "store/FriendRow.h"
#include "store/KeyStore.h"
#include "store/MessageFile.h"
#include "support/Files.h"
#include "support/Json.h"

namespace lockleaf::testing {

using testsupport::Json;
using testsupport::ReadFile;
using testsupport::ScratchDir;
using testsupport::WriteFile;

inline std::filesystem::path DataDir() { return std::filesystem::path(config::TestDataDir); }
const Json& Manifest();
const Json& ManifestEntry(const std::string& file);

std::string Sha256Hex(std::string_view bytes);

// alice's keys from the fixtures: her public key file and her store, read once.
struct AliceFixtureKeys {
  AliceFixtureKeys();
  AliceFixtureKeys(const AliceFixtureKeys&) = delete;  // own views keys
  AliceFixtureKeys& operator=(const AliceFixtureKeys&) = delete;
  store::FriendRow row;
  store::KeyStoreImage keys;
  store::OwnPrivateKey own;
};
const AliceFixtureKeys& AliceKeys();

// Every file below a folder with its content, to prove that nothing changed.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& folder);

// The text of the first element of that name in an XML file (tests only).
std::string ElementText(const std::string& xml, const std::string& name);

}  // namespace lockleaf::testing
