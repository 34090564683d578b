// lockleaf-cli commands of the cryptography layer: digest, text, file.
#include "CliSupport.h"
#include "Commands.h"

namespace lockleaf::cli {

int RunDigestCommand(Invocation&) { throw CommandError("digest: not available in this build yet"); }
int RunTextCommand(Invocation&) { throw CommandError("text: not available in this build yet"); }
int RunFileCommand(Invocation&) { throw CommandError("file: not available in this build yet"); }

}  // namespace lockleaf::cli
