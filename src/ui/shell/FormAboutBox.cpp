// The about window: header, logo, donation button, the about text and three links.
#include "ui/shell/FormAboutBox.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>

#include "LockleafConfig.h"
#include "ui/seam/Prompt.h"

// Resources of a static library must be registered by name, outside any namespace.
static void InitAboutResources() { Q_INIT_RESOURCE(AboutResources); }

namespace lockleaf::ui {

namespace {

QString FromView(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QString AboutText() {
  const QString maker = FromView(config::UrlMaker);
  return QStringLiteral(
             "Lockleaf is a simple text encryptor.\n"
             "It uses AES to store encrypted messages locally and RSA public/private keys "
             "for messages shared with others.\n"
             "The encrypted XML messages can include files as attachments.\n"
             "SHA-512 is used as the password hash, so the program's password is not stored.\n"
             "Lockleaf is a lightweight portable application for everyday use.\n"
             "More information: %1\n"
             "------------------------------------------------------------\n"
             "Thanks to:\n"
             "GCC, the GNU Compiler Collection\n"
             "Qt 6, the development toolkit\n"
             "Debian GNU/Linux, which distributes it\n"
             "Lockleaf's own cipher library (AES, SHA-1, SHA-512, MD5)\n"
             "Lockleaf's own RSA library (big integers, key generation)\n"
             "The Lockleaf leaf logo and the donation button drawn for this program\n")
      .arg(maker);
}

TFormAboutBox::TFormAboutBox(Prompt& prompt, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      prompt_(prompt) {
  InitAboutResources();
  setObjectName(QStringLiteral("FormAboutBox"));
  setWindowTitle(QStringLiteral("About Box"));
  setFixedSize(548, 351);

  LabelHeader = new QLabel(QStringLiteral("Lockleaf v. 1.2"), this);
  LabelHeader->setObjectName(QStringLiteral("LabelHeader"));
  QFont bold = LabelHeader->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.3);
  LabelHeader->setFont(bold);
  LabelHeader->setAlignment(Qt::AlignCenter);
  LabelHeader->setGeometry(0, 6, 548, 28);

  ImageCorvaneLogo = new QLabel(this);
  ImageCorvaneLogo->setObjectName(QStringLiteral("ImageCorvaneLogo"));
  ImageCorvaneLogo->setPixmap(QPixmap(QStringLiteral(":/about/logo.png")));
  ImageCorvaneLogo->setGeometry(16, 44, 80, 80);
  ImageCorvaneLogo->setCursor(Qt::PointingHandCursor);
  ImageCorvaneLogo->setToolTip(FromView(config::UrlMaker));
  ImageCorvaneLogo->installEventFilter(this);

  LabelMadeBy = new QLabel(QStringLiteral("Made By Corvane"), this);
  LabelMadeBy->setObjectName(QStringLiteral("LabelMadeBy"));
  LabelMadeBy->setAlignment(Qt::AlignCenter);
  LabelMadeBy->setGeometry(0, 128, 112, 20);

  ImageDonate = new QLabel(this);
  ImageDonate->setObjectName(QStringLiteral("ImageDonate"));
  ImageDonate->setPixmap(QPixmap(QStringLiteral(":/about/donate.png")));
  ImageDonate->setGeometry(24, 160, 64, 34);
  ImageDonate->setCursor(Qt::PointingHandCursor);
  ImageDonate->installEventFilter(this);

  MemoInfo = new QPlainTextEdit(this);
  MemoInfo->setObjectName(QStringLiteral("MemoInfo"));
  MemoInfo->setReadOnly(true);
  MemoInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  MemoInfo->setGeometry(120, 44, 412, 230);

  LabelDataFolder = new QLabel(this);
  LabelDataFolder->setObjectName(QStringLiteral("LabelDataFolder"));
  LabelDataFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);
  LabelDataFolder->setGeometry(120, 278, 412, 24);

  const auto makeButton = [this](QPushButton*& button, const char* name, const char* caption,
                                 int x, void (TFormAboutBox::*handler)()) {
    button = new QPushButton(QString::fromLatin1(caption), this);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(x, 308, 130, 30);
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, handler);
  };
  makeButton(BitBtnOfficialPage, "BitBtnOfficialPage", "Official page", 120,
             &TFormAboutBox::BitBtnOfficialPageClick);
  makeButton(BitBtnSWDocumentation, "BitBtnSWDocumentation", "Documentation", 261,
             &TFormAboutBox::BitBtnSWDocumentationClick);
  makeButton(BitBtnDownloadLatestVersion, "BitBtnDownloadLatestVersion", "Get latest version", 402,
             &TFormAboutBox::BitBtnDownloadLatestVersionClick);

  FormCreate();
}

void TFormAboutBox::FormCreate() { MemoInfo->setPlainText(AboutText()); }

void TFormAboutBox::ShowDataFolder(const QString& folder) {
  // A long path is shortened in the middle; the whole one stays in the tool tip.
  const QString text = QStringLiteral("Data folder: ") + folder;
  LabelDataFolder->setText(LabelDataFolder->fontMetrics().elidedText(text, Qt::ElideMiddle, LabelDataFolder->width()));
  LabelDataFolder->setToolTip(folder);
}

void TFormAboutBox::Open(std::string_view address) {
  prompt_.OpenWithDesktop(QUrl(FromView(address)));
}

void TFormAboutBox::ImageCorvaneLogoClick() { Open(config::UrlMaker); }
void TFormAboutBox::ImageDonateClick() { Open(config::UrlDonate); }
void TFormAboutBox::BitBtnOfficialPageClick() { Open(config::UrlOfficial); }
void TFormAboutBox::BitBtnSWDocumentationClick() { Open(config::UrlDocumentation); }
void TFormAboutBox::BitBtnDownloadLatestVersionClick() { Open(config::UrlDownload); }

bool TFormAboutBox::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    if (watched == ImageCorvaneLogo) {
      ImageCorvaneLogoClick();
      return true;
    }
    if (watched == ImageDonate) {
      ImageDonateClick();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace lockleaf::ui
