/*
 * Builds the --help and --version texts from a program's Usage and answers those words on standard
 * output. AnswerHostOptions scans the command line and hands the chosen text to WriteAll; its
 * result tells the caller whether to exit with a status or go on as the DOS program.
 */
#include "host/command_line.h"

#include <unistd.h>

#include <cerrno>

#include "host/version.h"

namespace host {

namespace {

bool WriteAll(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
    // An interrupted write sent nothing, so it is tried again; other errors, or a write of 0
    // bytes, give up.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void Part(std::string& out, std::string_view title, std::string_view lines) {
  // An empty part leaves out its title too, so --help shows no bare heading.
  if (lines.empty()) return;
  out.append("\n").append(title).append(":\n").append(lines);
}

}  // namespace

std::string VersionLine(std::string_view name) {
  return std::string(name) + " (KOV) " + KOV_SUITE_VERSION + "\n";
}

std::string HelpText(const Usage& usage) {
  std::string out = "Usage: " + std::string(usage.name);
  if (!usage.synopsis.empty()) out.append(" ").append(usage.synopsis);
  out.append("\n       ").append(usage.name).append(" --help | -h | --version\n");
  out.append(usage.about);
  Part(out, "Options", usage.options);
  Part(out, "DOS command line", usage.switches);
  std::string environment;
  for (std::string_view block : usage.environment) environment.append(block);
  Part(out, "Environment", environment);
  out.append("\nKOV ").append(KOV_SUITE_VERSION).append("\n");
  return out;
}

std::optional<int> AnswerHostOptions(int argc, char** argv, const Usage& usage) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == nullptr) continue;
    const std::string_view word = argv[i];
    // The whole word must match: "--helpme" falls through and is left to the program.
    if (word == "--help" || word == "-h") return WriteAll(HelpText(usage)) ? 0 : 1;
    if (word == "--version") return WriteAll(VersionLine(usage.name)) ? 0 : 1;
  }
  return std::nullopt;
}

}  // namespace host
