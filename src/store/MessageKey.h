// The keys a message password gives: one for the body, one for the attachment
// archive (each the key of its prefix and the password). A document keeps these after
// it was opened or saved under a password, so that it can be saved again, even after a
// lock, without the password being kept anywhere.
#pragma once

#include <string_view>

#include "crypto/PassPhraseKey.h"

namespace lockleaf::store {

struct MessageKey {
  crypto::PassPhraseKey body;
  crypto::PassPhraseKey attachments;

  static MessageKey FromPassword(std::string_view password);
};

}  // namespace lockleaf::store
