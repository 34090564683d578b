// The about window: what the program is, who made it, and links to its web pages.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace lockleaf::ui {

class Prompt;

// The text of MemoInfo: what the program does, then a dashed line, then thanks.
QString AboutText();

class TFormAboutBox final : public QDialog {
  Q_OBJECT

 public:
  explicit TFormAboutBox(Prompt& prompt, QWidget* parent = nullptr);

  void ImageCorvaneLogoClick();
  void ImageDonateClick();
  void BitBtnOfficialPageClick();
  void BitBtnSWDocumentationClick();
  void BitBtnDownloadLatestVersionClick();

  // Names the folder of the data files in use under the about text.
  void ShowDataFolder(const QString& folder);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void FormCreate();
  void Open(std::string_view address);
  void ElideDataFolder();

  QString dataFolderText_;

  Prompt& prompt_;
  QLabel* LabelHeader = nullptr;
  QLabel* ImageCorvaneLogo = nullptr;
  QLabel* LabelMadeBy = nullptr;
  QLabel* ImageDonate = nullptr;
  QPlainTextEdit* MemoInfo = nullptr;
  QLabel* LabelDataFolder = nullptr;
  QPushButton* BitBtnOfficialPage = nullptr;
  QPushButton* BitBtnSWDocumentation = nullptr;
  QPushButton* BitBtnDownloadLatestVersion = nullptr;
};

}  // namespace lockleaf::ui
