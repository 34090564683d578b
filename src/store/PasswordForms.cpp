// Candidate forms of a typed password, kept in secret memory throughout.
#include "store/PasswordForms.h"

#include <algorithm>

#include "store/Utf8Text.h"

namespace lockleaf::store {

std::vector<crypto::SecureString> PasswordCandidates(std::string_view typed) {
  std::vector<crypto::SecureString> forms;
  forms.emplace_back(typed);
  for (NormalForm form : {NormalForm::kNfc, NormalForm::kNfd}) {
    WithNormalForm(typed, form, [&forms](std::string_view text) {
      if (std::none_of(forms.begin(), forms.end(), [text](const crypto::SecureString& f) { return f.View() == text; }))
        forms.emplace_back(text);
    });
  }
  return forms;
}

}  // namespace lockleaf::store
