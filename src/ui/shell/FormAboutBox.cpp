// The about window: header, logo, donation button, the about text and three links,
// laid out from their contents and the font.
#include "ui/shell/FormAboutBox.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "LockleafConfig.h"
#include "ui/seam/Prompt.h"

// Resources of a static library must be registered by name, outside any namespace.
static void InitAboutResources() { Q_INIT_RESOURCE(AboutResources); }

namespace lockleaf::ui {

namespace {

// A string_view need not end in a null character, so the length is passed along.
QString FromView(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// The dashed line is what the constructor sizes MemoInfo for; a longer one needs a larger width
// there too. The %1 marker takes the maker's address.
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

// Builds the widgets first, then the layouts that hold them, and fills in the text last. With
// CustomizeWindowHint the window gets only the title bar and close button named here, not the
// default set of hints.
TFormAboutBox::TFormAboutBox(Prompt& prompt, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      prompt_(prompt) {
  // Has to run before the first pixmap is loaded: until the resources are registered, the
  // ":/about/" paths find nothing and the pictures would be empty.
  InitAboutResources();
  setObjectName(QStringLiteral("FormAboutBox"));
  setWindowTitle(QStringLiteral("About Box"));

  LabelHeader = new QLabel(QStringLiteral("Lockleaf v. 1.2"), this);
  LabelHeader->setObjectName(QStringLiteral("LabelHeader"));
  QFont bold = LabelHeader->font();
  bold.setBold(true);
  // Scales the user's own font instead of fixing a size: a 10 point font gives a 13 point header.
  bold.setPointSizeF(bold.pointSizeF() * 1.3);
  LabelHeader->setFont(bold);
  LabelHeader->setAlignment(Qt::AlignCenter);

  ImageCorvaneLogo = new QLabel(this);
  ImageCorvaneLogo->setObjectName(QStringLiteral("ImageCorvaneLogo"));
  ImageCorvaneLogo->setPixmap(QPixmap(QStringLiteral(":/about/logo.png")));
  ImageCorvaneLogo->setAlignment(Qt::AlignCenter);
  ImageCorvaneLogo->setCursor(Qt::PointingHandCursor);
  ImageCorvaneLogo->setToolTip(FromView(config::UrlMaker));
  ImageCorvaneLogo->setAccessibleName(QStringLiteral("Corvane logo"));
  ImageCorvaneLogo->setAccessibleDescription(QStringLiteral("Opens the maker's home page"));
  // A QLabel has no clicked signal, so its mouse and key events are caught in eventFilter.
  ImageCorvaneLogo->installEventFilter(this);

  LabelMadeBy = new QLabel(QStringLiteral("Made By Corvane"), this);
  LabelMadeBy->setObjectName(QStringLiteral("LabelMadeBy"));
  LabelMadeBy->setAlignment(Qt::AlignCenter);

  ImageDonate = new QLabel(this);
  ImageDonate->setObjectName(QStringLiteral("ImageDonate"));
  ImageDonate->setPixmap(QPixmap(QStringLiteral(":/about/donate.png")));
  ImageDonate->setAlignment(Qt::AlignCenter);
  ImageDonate->setCursor(Qt::PointingHandCursor);
  ImageDonate->setAccessibleName(QStringLiteral("Donate"));
  ImageDonate->setAccessibleDescription(QStringLiteral("Opens a donation page"));
  ImageDonate->installEventFilter(this);
  // The two pictures are links: Tab reaches them and Space or Enter follows them,
  // with a frame in the theme's highlight colour while they have the focus.
  for (QLabel* image : {ImageCorvaneLogo, ImageDonate}) {
    image->setFocusPolicy(Qt::StrongFocus);
    // The transparent border is as wide as the focus frame, so the picture does not shift when the
    // focus comes or goes.
    image->setStyleSheet(QStringLiteral("QLabel { border: 2px solid transparent; }"
                                        "QLabel:focus { border: 2px solid palette(highlight); }"));
  }

  MemoInfo = new QPlainTextEdit(this);
  MemoInfo->setObjectName(QStringLiteral("MemoInfo"));
  MemoInfo->setReadOnly(true);
  MemoInfo->setAccessibleName(QStringLiteral("About Lockleaf"));
  MemoInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Wide enough for the dashed line, high enough for a good part of the text.
  const QFontMetrics metrics = MemoInfo->fontMetrics();
  MemoInfo->setMinimumSize(metrics.averageCharWidth() * 64, metrics.lineSpacing() * 12);

  LabelDataFolder = new QLabel(this);
  LabelDataFolder->setObjectName(QStringLiteral("LabelDataFolder"));
  LabelDataFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Ignoring the text's own width keeps a long path from widening the window. The layout alone
  // sets the label's width, and ElideDataFolder fits the text to it.
  LabelDataFolder->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

  // The button is taken by reference to the member pointer, so the member itself is set and can be
  // placed in the layout below.
  const auto makeButton = [this](QPushButton*& button, const char* name, const char* caption,
                                 void (TFormAboutBox::*handler)()) {
    button = new QPushButton(QString::fromLatin1(caption), this);
    button->setObjectName(QString::fromLatin1(name));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter pressed
    // elsewhere in the window could then open a web page.
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, handler);
  };
  makeButton(BitBtnOfficialPage, "BitBtnOfficialPage", "&Official page", &TFormAboutBox::BitBtnOfficialPageClick);
  makeButton(BitBtnSWDocumentation, "BitBtnSWDocumentation", "&Documentation",
             &TFormAboutBox::BitBtnSWDocumentationClick);
  makeButton(BitBtnDownloadLatestVersion, "BitBtnDownloadLatestVersion", "&Get latest version",
             &TFormAboutBox::BitBtnDownloadLatestVersionClick);

  auto* left = new QVBoxLayout;
  left->addWidget(ImageCorvaneLogo);
  left->addWidget(LabelMadeBy);
  left->addSpacing(metrics.height());
  left->addWidget(ImageDonate);
  left->addStretch(1);
  auto* right = new QVBoxLayout;
  right->addWidget(MemoInfo, 1);
  right->addWidget(LabelDataFolder);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BitBtnOfficialPage);
  buttons->addWidget(BitBtnSWDocumentation);
  buttons->addWidget(BitBtnDownloadLatestVersion);
  right->addLayout(buttons);
  auto* body = new QHBoxLayout;
  body->addLayout(left);
  // The stretch gives extra width to the text column, while the pictures keep theirs.
  body->addLayout(right, 1);
  auto* column = new QVBoxLayout(this);
  column->addWidget(LabelHeader);
  column->addLayout(body, 1);
  // The window can grow but not shrink below what its contents need, which follows the font.
  column->setSizeConstraint(QLayout::SetMinimumSize);

  FormCreate();
}

void TFormAboutBox::FormCreate() { MemoInfo->setPlainText(AboutText()); }

// The full text is stored before eliding, since ElideDataFolder works from it. The tool tip and
// the accessible description carry the whole path even when the label shows a shortened one.
void TFormAboutBox::ShowDataFolder(const QString& folder) {
  dataFolderText_ = QStringLiteral("Data folder: ") + folder;
  LabelDataFolder->setToolTip(folder);
  LabelDataFolder->setAccessibleDescription(folder);
  layout()->activate();  // the label's width comes from the layout
  ElideDataFolder();
}

// Starts from the stored text and not from what the label shows, so a widened window brings back
// the parts cut out before. Until ShowDataFolder is called the stored text is empty and so is the
// label.
void TFormAboutBox::ElideDataFolder() {
  // A long path is shortened in the middle to the label's width; the whole one
  // stays in the tool tip.
  LabelDataFolder->setText(
      LabelDataFolder->fontMetrics().elidedText(dataFolderText_, Qt::ElideMiddle, LabelDataFolder->width()));
}

void TFormAboutBox::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Opening the window opens no page: the text has the focus first, not a link.
  MemoInfo->setFocus(Qt::OtherFocusReason);
}

// The fitting text depends on the label's width, so it is worked out again at each resize.
void TFormAboutBox::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  ElideDataFolder();
}

// All the links of the window pass through here, so the prompt seam decides how an address is
// opened.
void TFormAboutBox::Open(std::string_view address) {
  prompt_.OpenWithDesktop(QUrl(FromView(address)));
}

void TFormAboutBox::ImageCorvaneLogoClick() { Open(config::UrlMaker); }
void TFormAboutBox::ImageDonateClick() { Open(config::UrlDonate); }
void TFormAboutBox::BitBtnOfficialPageClick() { Open(config::UrlOfficial); }
void TFormAboutBox::BitBtnSWDocumentationClick() { Open(config::UrlDocumentation); }
void TFormAboutBox::BitBtnDownloadLatestVersionClick() { Open(config::UrlDownload); }

// Turns keys and clicks on the two pictures into links. Returning true consumes the event;
// whatever is not a link action goes on to QDialog unchanged.
bool TFormAboutBox::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Qt reports the main Enter key as Key_Return and the keypad's as Key_Enter, so both are
    // tested.
    const bool press = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
    if (press && watched == ImageCorvaneLogo) {
      ImageCorvaneLogoClick();
      return true;
    }
    if (press && watched == ImageDonate) {
      ImageDonateClick();
      return true;
    }
  }
  // The link is followed on release of the left button; other buttons fall through to the base
  // class.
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
