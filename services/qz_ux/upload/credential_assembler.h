#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qz::ux {

// Puts the upload credential together from the pieces in which the app sends it. Piece 0 always
// begins a new one, and a piece that comes again adds nothing.
class CredentialAssembler {
 public:
  enum class Outcome {
    kNotLast,   // also for a piece whose numbers are out of range
    kComplete,  // text() is the credential
    kDamaged,   // a piece is missing or belongs to another text, or the text is too long
  };

  Outcome add(unsigned total, unsigned index, std::string_view piece);
  std::string text() const;

 private:
  std::vector<std::string> pieces_;
  unsigned total_ = 0;
  bool damaged_ = false;
};

}  // namespace qz::ux
