// See FormGiveMessagePassword.h.
#include "ui/security/FormGiveMessagePassword.h"

namespace lockleaf::ui {

// Passes the window name, caption, label and field names for the message password to the shared
// base, whose Run, GO and Cancel do the work; only the flag and size are its own.
TFormGiveMessagePassword::TFormGiveMessagePassword(Prompt& prompt, const LockEpoch& epoch, QWidget* parent)
    : TGivePasswordWindow({QStringLiteral("FormGiveMessagePassword"), QStringLiteral("Give message password"),
                           QStringLiteral("Message password :"), QStringLiteral("LabelMessagePassword"),
                           QStringLiteral("EditMessagePassword")},
                          prompt, epoch, parent) {
  setWindowFlag(Qt::Tool);
  resize(600, 82);
}

}  // namespace lockleaf::ui
