/*
 * Decides how a program that DOS asks for is run, as a host program, as the user's shell or inside
 * DOSBox, and starts it. Start builds a StartPlan from the opened file's first bytes and name,
 * checks what that kind needs, then announces the start and hands the plan to the script, to
 * DOSBox or to the run hook. The outcome goes two ways: the return value is 0 or a DOS error code,
 * and the StartRecord holds the kind, whether it started, and a refusal text for failures that
 * need explaining.
 */
#include "platform/exec/program_start.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "platform/dos/command_tail.h"
#include "platform/dos/drives.h"
#include "platform/dos/errors.h"
#include "platform/exec/dosbox.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

// DOS's error for a program that does not fit in memory.
constexpr int kNotEnoughMemory = 8;

// The first bytes of an open file, as many as there are up to four.
std::string ReadHeader(int fd) {
  // pread leaves the descriptor's own position where it was. A failed read gives an empty string,
  // and ClassifyProgram then goes by the name.
  char buf[4] = {};
  const ssize_t n = ::pread(fd, buf, sizeof buf, 0);
  return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
}

}  // namespace

HostEnv ProcessEnv() {
  return [](const std::string& name) -> std::optional<std::string> {
    // Null means unset and an empty value is passed on as such. The text is copied because a later
    // change to the environment may invalidate getenv's pointer.
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

// The content wins over the name: a script that begins with "#!" is a host program even as
// GAME.EXE. The name decides for files without a known signature, as .COM programs usually are.
ProgramKind ClassifyProgram(std::string_view header, std::string_view fileName) {
  // Two literals, since "\x7FE" in one would be read as a single hex escape.
  if (header.starts_with("\x7F"
                         "ELF") ||
      header.starts_with("#!"))
    return ProgramKind::kHost;
  if (header.starts_with("MZ") || header.starts_with("ZM")) return ProgramKind::kDos;
  const std::string name = DosUpper(fileName);
  if (name.ends_with(".COM") || name.ends_with(".EXE")) return ProgramKind::kDos;
  return ProgramKind::kHost;
}

int StartErrorCode(int hostErrno) {
  switch (hostErrno) {
    case EACCES:
    case EPERM:
      return err::kAccessDenied;
    case ENOENT:
      return err::kFileNotFound;
    case ETXTBSY:
      return err::kAccessDenied;  // being written meanwhile
    case ENOMEM:
    case E2BIG:
    case EAGAIN:
      return kNotEnoughMemory;
    case ENOEXEC:
    default:
      return err::kInvalidFormat;
  }
}

bool IsCommandInterpreter(const ResolvedPath& program) {
  // "C:\COMMAND.COM": a drive, the root, and the one name.
  const std::string_view path = program.dosPath;
  // The size test comes first and keeps the indexing in range. The drive letter itself is not
  // compared, so "D:\COMMAND.COM" passes, while "C:\DOS\COMMAND.COM" does not.
  return path.size() > 3 && path[1] == ':' && path[2] == '\\' &&
         DosUpper(path.substr(3)) == "COMMAND.COM";
}

fs::path UserShell(const HostEnv& env) {
  const std::optional<std::string> shell = env("SHELL");
  // A relative SHELL would depend on the current directory, so it falls back to /bin/sh like an
  // unset one.
  if (shell && !shell->empty() && shell->front() == '/') return *shell;
  return "/bin/sh";
}

std::optional<std::string> ProgramStart::Serve(const links::Links& links) {
  return served_.Serve(links, dosbox::CacheFolder(env_) / "ipx-relay.log");
}

int ProgramStart::Start(StartRecord& rec, const ResolvedPath& program, const HostCommand& checked,
                        int openError, const DosFs& fs, const Hooks& hooks) {
  if (program.error != 0) return program.error;
  StartPlan plan;
  std::error_code ec;
  if (openError == 0) {
    // Reads through the descriptor already open, so the file classified is the one that was
    // checked, even if the path changes meanwhile.
    plan.kind = ClassifyProgram(ReadHeader(checked.fd), checked.exe.filename().string());
  } else if (openError == err::kFileNotFound && IsCommandInterpreter(program) &&
             !fs::exists(fs::symlink_status(program.host, ec))) {
    // The shell stands in when nothing is at that path. symlink_status does not follow links, so a
    // dangling link counts as there and its open error is returned.
    plan.kind = ProgramKind::kShell;
  } else {
    return openError;
  }
  rec.kind = plan.kind;

  const fs::path cwd = checked.dirFd >= 0 ? checked.cwd : fs.Resolve(rec.curDir).host;
  switch (plan.kind) {
    case ProgramKind::kHost:
      plan.host = checked;
      plan.host.args = SplitParams(rec.commandLine);
      plan.host.cwd = cwd;
      break;
    case ProgramKind::kShell:
      // The user's own shell cannot carry out a DOS command line ("/C DIR"):
      // rather than open a prompt nobody asked for, say so.
      if (rec.commandLine.find_first_not_of(" \t") != std::string::npos) {
        rec.refusal = "The DOS prompt takes no command line";
        return err::kAccessDenied;
      }
      plan.host = {UserShell(env_), {}, cwd, {}, {}, -1, checked.dirFd};
      break;
    case ProgramKind::kDos:
      plan.dosProgram = program.dosPath;
      plan.dosDir = rec.curDir;
      plan.tail = rec.commandLine;
      if (std::optional<std::string> why = dosbox::CheckStart(plan, env_)) {
        rec.refusal = std::move(*why);
        return err::kAccessDenied;
      }
      // Parsed for DOS programs alone, so a wrong DOS_COM1 does not stop a host program.
      if (links::Parsed linked = links::Parse(env_, resolve_); linked.error.empty()) {
        plan.links = std::move(linked.links);
      } else {
        rec.refusal = std::move(linked.error);
        return err::kAccessDenied;
      }
      break;
  }

  // Set before the hook so that it sees a started record; the failures below take it back.
  rec.started = true;
  if (hooks.starting) hooks.starting(rec);
  if (script_) {
    // An answer, yes or no, replaces the real start; nothing lets it go ahead. Asked before Serve,
    // so a scripted start opens no relay.
    if (const std::optional<bool> taken = script_(rec, plan)) {
      rec.started = *taken;
      return rec.started ? 0 : err::kAccessDenied;
    }
  }
  if (plan.kind == ProgramKind::kDos) {
    if (std::optional<std::string> why = Serve(plan.links)) {
      rec.started = false;
      rec.refusal = std::move(*why);
      return err::kAccessDenied;
    }
    // Without a status hook the wait simply goes on, as if the user had not given up.
    return dosbox::Run(
        rec, plan, fs, env_, [&](const HostCommand& cmd) { return hooks.run(rec, cmd); },
        [&](const StartStatus& status) { return !hooks.status || hooks.status(status); });
  }
  // A host program's end is read back as a DOS program's is.
  std::optional<int> code;
  int startError = 0;
  // The run hook reports through these pointers to locals, which are valid until Start returns.
  plan.host.exitCode = &code;
  plan.host.startError = &startError;
  rec.started = hooks.run(rec, plan.host);
  if (rec.started) {
    rec.exitCode = code;
    return 0;
  }
  // The hook failed without giving an errno, so there is no DOS error to derive.
  if (startError == 0) {
    rec.refusal = "The program could not be started";
    return err::kAccessDenied;
  }
  // A file that is there but cannot be run is reported, as DOS reports it.
  const int dosCode = StartErrorCode(startError);
  // ENOMEM, for example, becomes 8 and is shown as "error 8" with DOS's text for it.
  rec.refusal = "The program cannot be started (error " + std::to_string(dosCode) + ": " +
                std::string(ErrorText(dosCode)) + ")";
  return dosCode;
}

}  // namespace platform
