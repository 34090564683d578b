// The wait for a 4096-bit key pair from the receiver settings window's Generate
// button (unlock, pick 4096, click; the click returns when the keys are there),
// against `openssl genrsa 4096` in the same run. Medians, since prime search time
// varies from run to run.
// Usage: keygen_bench [runs] [bits]   (defaults 5 and 4096)
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "LockleafConfig.h"
#include "pubkey/Random.h"
#include "store/KeyStore.h"
#include "store/MessageFile.h"
#include "ui/keys/FormReceiverSettings.h"
#include "ui/keys/PasswordGate.h"
#include "ui/security/SecretField.h"
#include "ui/shell/Program.h"
#include "ui/seam/Prompt.h"

using namespace lockleaf;

namespace {

// Takes its own copy, so the sort leaves the caller's times in run order for the printed list. An
// even count gives the upper middle value: with 4 runs, index 2, the third smallest. The vector
// must not be empty.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before the QApplication, whose constructor picks the platform plugin.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // atoi gives 0 for text that is not a number; the lower bound turns that into one run, so
  // Median(ours) has a value to take.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const QString bits = argc > 2 ? QString::fromLatin1(argv[2]) : QStringLiteral("4096");

  QTemporaryDir dir;
  const std::filesystem::path folder(dir.path().toStdString());
  // Stored under the same password that the gate is given below.
  store::WriteFileBytes(store::MakeInitialKeyStore(config::DefaultProgramPassword),
                        folder / store::kKeyStoreFileName);
  // The prompt and random source are declared before the program that takes them, so they are
  // destroyed after it.
  ui::ScriptedPrompt prompt;
  pubkey::OsRandom random;
  ui::Program program(dir.path() + QStringLiteral("/"), prompt, random);
  ui::TFormReceiverSettings& window = program.ReceiverSettings();
  window.show();
  window.PanelGate->EditPassword->SetSecret(config::DefaultProgramPassword);
  window.PanelGate->BitBtnActivate->click();
  window.ComboBoxKeysize->setCurrentText(bits);

  std::vector<double> ours;
  for (int i = 0; i < runs; ++i) {
    prompt.confirms.push_back(true);  // replacing the keys of the run before
    QElapsedTimer clock;
    clock.start();
    window.BitBtnGenerate->click();
    ours.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    // Counts 4 bits per modulus element and allows 32 bits of slack: for 4096, a size below 1016
    // ends the run. A size text that is not a number becomes 0, and 0 - 32 wraps to a huge
    // unsigned value, so that fails here too.
    if (window.Session().Image().myModulus.size() * 4 < static_cast<std::size_t>(bits.toInt()) - 32) {
      std::fprintf(stderr, "no key pair was generated\n");
      return 1;
    }
  }

  std::vector<double> anchor;
  const bool haveOpenssl = !QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty();
  // Without openssl on the path the loop is skipped and the anchor stays empty, which leaves out
  // the ratio below.
  for (int i = 0; haveOpenssl && i < runs; ++i) {
    QElapsedTimer clock;
    clock.start();
    // Blocks until openssl exits, so its time includes starting the process and writing the key
    // file.
    QProcess::execute(QStringLiteral("openssl"),
                      {QStringLiteral("genrsa"), QStringLiteral("-out"), dir.filePath(QStringLiteral("k.pem")), bits});
    anchor.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
  }

  std::printf("Generate button, %s bits : median %9.1f ms  (runs:", qPrintable(bits), Median(ours));
  for (double t : ours) std::printf(" %.0f", t);
  std::printf(")\n");
  if (!anchor.empty()) {
    std::printf("openssl genrsa %s       : median %9.1f ms  (runs:", qPrintable(bits), Median(anchor));
    for (double t : anchor) std::printf(" %.0f", t);
    std::printf(")\nratio ours / openssl       : %9.2f\n", Median(ours) / Median(anchor));
  }
  return 0;
}
