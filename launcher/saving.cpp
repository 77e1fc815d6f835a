// Text files that the launcher writes whole: the saved help page and the
// cheat form's proof.
#include <string>
#include <vector>

#include "launcher/kov.h"
#include "platform/dos/errors.h"
#include "platform/dos/files.h"

namespace kov {

// The new text goes into a file of its own that takes the old one's place
// only when it is whole, so a refusal or a failure (a full disk among them)
// leaves the older file as it was; either comes back as its DOS code.
int WriteWholeTextFile(Kov& k, const std::string& name, const std::vector<std::string>& lines) {
  platform::TextFile f(k.pf, name);
  if (const int refused = f.TryRewrite(); refused != 0) return refused;
  for (const std::string& line : lines)
    if (const int failed = f.TryWriteLn(line); failed != 0) return failed;
  return f.TryClose();
}

std::string CannotWriteLine(const std::string& shownName, int code) {
  return "Cannot write '" + shownName + "' : Error " + std::to_string(code) + ", " +
         std::string(platform::ErrorText(code));
}

}  // namespace kov
