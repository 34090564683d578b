// A save in three steps, so that the writing can run off the UI thread: the document
// hands over what the file is made of when the user confirms (the text, the attachment
// paths, the keys), the writing touches nothing but these values, and afterwards the
// document becomes that file. A lock or an edit in between changes nothing of what is
// written.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

#include "store/MessageFile.h"
#include "store/MessageKey.h"

namespace lockleaf::pubkey {
class RandomSource;
}

namespace lockleaf::ui {

enum class SaveFormat;

struct PendingSave {
  QString path;
  SaveFormat format{};
  QString editorText;       // becomes the saved text
  QStringList attachments;  // the rows, saved with it
  std::optional<store::MessageKey> key;  // type 1: the keys of its password
  bool keepKey = false;     // the document keeps `key` for the next Save

  struct Hooks {
    store::ProgressHook packing;  // the attachment files read into the archive
    store::ProgressHook writing;  // the message file written
  };
  // Writes the file; may run on any thread, one at a time. Returns the notices to show.
  // Throws StoreError when nothing was written, and whatever a hook throws.
  std::vector<std::string> Write(pubkey::RandomSource& random, const Hooks& hooks = {}) const;
};

}  // namespace lockleaf::ui
