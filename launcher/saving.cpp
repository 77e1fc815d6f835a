// Text files that the launcher writes whole: the saved help page and the
// cheat form's proof.
#include <string>
#include <vector>

#include "launcher/kov.h"
#include "platform/dos.h"
#include "platform/files.h"

namespace kov {

// The new text goes into a file of its own that takes the old one's place
// only on Close, so a refusal or a failure leaves the older file as it was.
// A refusal to create the file comes back as its code; a write that fails
// once the file is open ends the program with the run-time error report.
int WriteWholeTextFile(Kov& k, const std::string& name, const std::vector<std::string>& lines) {
  platform::TextFile f(k.pf, name);
  if (const int refused = f.TryRewrite(); refused != 0) return refused;
  for (const std::string& line : lines) f.WriteLn(line);
  f.Close();
  return 0;
}

std::string CannotWriteLine(const std::string& shownName, int code) {
  return "Cannot write '" + shownName + "' : Error " + std::to_string(code) + ", " +
         std::string(platform::ErrorText(code));
}

}  // namespace kov
