// Small helpers that the launcher's procedures share.
#include "launcher/kov.h"

namespace kov {

std::string FirstParam(const Kov& k) {
  return k.args.empty() ? std::string() : k.args[0];
}

std::string OptionFilePath(const Kov& k, int digit) {
  return k.dataDir + "\\$000" + std::string(1, static_cast<char>('0' + digit)) + ".dat";
}

void RunFontProgram(Kov& k) {
  if (!k.ini[6].empty()) k.pf.RunProgram(k.ini[6], "");
}

}  // namespace kov
