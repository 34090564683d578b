// The columns of the send window's friends list, in their logical order.
#pragma once

namespace lockleaf::ui {

enum FriendColumn { kNickname = 0, kKeyLength = 1, kPublicKey = 2, kModulus = 3, kFingerprint = 4 };

}  // namespace lockleaf::ui
