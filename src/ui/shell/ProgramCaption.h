// The main window's caption: the document's file name, its modified mark, the program's
// name and, once a key store named one, its user.
#pragma once

#include <QString>

namespace lockleaf::ui {

inline const char* const kProgramName = "Lockleaf";
inline const char* const kUntitledName = "Untitled";

// "*diary.xml – Lockleaf – alice"; the parts that are empty leave no separator behind.
inline QString MainCaption(const QString& documentName, bool modified, const QString& userName) {
  const QString separator = QStringLiteral(" \u2013 ");
  QString caption = modified ? QStringLiteral("*") : QString();
  caption += (documentName.isEmpty() ? QString::fromLatin1(kUntitledName) : documentName) + separator +
             QString::fromLatin1(kProgramName);
  if (!userName.isEmpty()) caption += separator + userName;
  return caption;
}

}  // namespace lockleaf::ui
