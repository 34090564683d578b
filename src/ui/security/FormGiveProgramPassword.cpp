// See FormGiveProgramPassword.h.
#include "ui/security/FormGiveProgramPassword.h"

#include "LockleafConfig.h"

namespace lockleaf::ui {

namespace {

// Supplies the shared password window with the texts for the program password; the label is built
// at run time because it quotes the configured default.
QString ProgramPasswordLabel() {
  // The length is passed explicitly, so the conversion does not depend on a terminating zero.
  const QString defaultPassword = QString::fromUtf8(config::DefaultProgramPassword.data(),
                                                    static_cast<qsizetype>(config::DefaultProgramPassword.size()));
  return QStringLiteral("Program password (default : ") + defaultPassword + QStringLiteral(")");
}

}  // namespace

TFormGiveProgramPassword::TFormGiveProgramPassword(Prompt& prompt, const LockEpoch& epoch, QWidget* parent)
    : TGivePasswordWindow({QStringLiteral("FormGiveProgramPassword"), QStringLiteral("Give program password"),
                           ProgramPasswordLabel(), QStringLiteral("LabelProgramPassword"),
                           QStringLiteral("EditProgramPassword")},
                          prompt, epoch, parent) {
  // This replaces the whole flag set instead of adding to it, so the title bar buttons are listed.
  setWindowFlags(Qt::Tool | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  resize(600, 80);
}

}  // namespace lockleaf::ui
