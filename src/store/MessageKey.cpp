// See MessageKey.h.
#include "store/MessageKey.h"

#include "LockleafConfig.h"
#include "store/StoreFile.h"

namespace lockleaf::store {

MessageKey MessageKey::FromPassword(std::string_view password) {
  const PassPhrase body(config::BodyKeyPrefix, password);
  const PassPhrase attachments(config::AttachmentKeyPrefix, password);
  // The order must follow the fields of MessageKey: both have one type, so swapped values would
  // still compile and exchange the keys.
  return {crypto::PassPhraseKey::Derive(body.View()), crypto::PassPhraseKey::Derive(attachments.View())};
}

}  // namespace lockleaf::store
