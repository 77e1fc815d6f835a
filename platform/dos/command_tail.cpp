/*
 * Cuts a command tail into words at blanks and tabs; a host argv is first joined with spaces and
 * then cut by the same code, so both ways agree on what a word is.
 */
#include "platform/dos/command_tail.h"

namespace platform {

namespace {

bool IsBlank(int c) {
  return c == ' ' || c == '\t';
}

}  // namespace

std::vector<std::string> SplitParams(std::string_view commandTail) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < commandTail.size()) {
    while (i < commandTail.size() && IsBlank(static_cast<unsigned char>(commandTail[i]))) ++i;
    const std::size_t start = i;
    while (i < commandTail.size() && !IsBlank(static_cast<unsigned char>(commandTail[i]))) ++i;
    if (i > start) words.emplace_back(commandTail.substr(start, i - start));
  }
  return words;
}

// The arguments "a b", "" and "c" join to "a b  c" and come back as three words: the host's
// grouping is lost and empty arguments vanish.
std::vector<std::string> ParamsFromArgv(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail.push_back(' ');
    tail += argv[i];
  }
  return SplitParams(tail);
}

}  // namespace platform
