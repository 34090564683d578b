// The work folder of one call that writes or reads a message: the private folder
// under its older name (a fresh ".lockleaf-work-XXXXXX" in $TMPDIR when made with a
// parent, see PrivateFolder).
#pragma once

#include "store/PrivateFolder.h"

namespace lockleaf::store {

using WorkFolder = PrivateFolder;

}  // namespace lockleaf::store
