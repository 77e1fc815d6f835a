// Program start: how a checked program file is started on the host. A host
// program (an ELF file, a "#!" script) runs as itself with its command line
// split into words; a DOS program (an "MZ" or "ZM" header, or a .EXE or .COM
// file that is neither) runs in DOSBox through our loader, which hands it
// the command tail byte for byte; "COMMAND.COM" in a drive's root, when no
// such file is there, is the user's own shell.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/exec/links.h"

namespace platform {

struct ResolvedPath;
class DosFs;

enum class ProgramKind { kHost, kDos, kShell };

// A program started through RunProgram, as the machine saw it.
struct StartRecord {
  std::string program;      // the DOS path as the caller gave it
  std::string commandLine;  // as given, leading blanks included, up to a CR
  std::string curDir;       // the DOS current directory at the start
  bool started = false;     // false when the program could not be started
  ProgramKind kind = ProgramKind::kHost;
  std::string refusal;  // why it was not started, for the user; "" when passed over
  // Its exit code, read back: a DOS program's, or a host program's as a
  // shell shows it (128 + the signal for one that a signal ended).
  std::optional<int> exitCode;
};

// What the host runs for one start.
struct HostCommand {
  std::filesystem::path exe;
  std::vector<std::string> args;  // after the program's own name
  std::filesystem::path cwd;
  // Environment settings the started program must find (no value: unset).
  // The terminal machine's own environment already holds them.
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  // Where its standard output and error go; empty: where ours go.
  std::filesystem::path output;
  // A program of a DOS drive: the handle of the very file that was checked,
  // and of the folder to start it in (-1: started by exe and cwd, as the
  // user's shell and DOSBox are, which lie outside the drives).
  int fd = -1;
  int dirFd = -1;
  // The handle of the folder that holds the program file, and the file's
  // name there: a script is started by its name beneath that handle, so
  // that it finds its own name and folder (-1: from fd alone).
  int programDirFd = -1;
  std::string programName;
  // Where the program's exit code goes once it has ended, as a shell shows
  // it (128 + the signal for one that a signal ended); null: nowhere.
  std::optional<int>* exitCode = nullptr;
  // Where the host's reason goes (an errno value) when the program could
  // not be started; null: nowhere.
  int* startError = nullptr;
  // output is added to rather than emptied first.
  bool appendOutput = false;
};

// One start as the device decided it.
struct StartPlan {
  ProgramKind kind = ProgramKind::kHost;
  HostCommand host;        // a host program or the shell: what the host runs
  std::string dosProgram;  // a DOS program: its DOS path ("C:\GAMES\X.EXE")
  std::string dosDir;      // the DOS directory it starts in
  std::string tail;        // its command tail, byte for byte
  links::Links links;      // a DOS program: the machine's links to others
};

// The host's environment as program start reads it.
using HostEnv = std::function<std::optional<std::string>(const std::string& name)>;
HostEnv ProcessEnv();

// By the file's first bytes and its name: an ELF file or a "#!" script is
// the host's, an "MZ" or "ZM" header a DOS program, and any other file
// named .EXE or .COM a DOS program as DOS loads it (a COM image).
ProgramKind ClassifyProgram(std::string_view header, std::string_view fileName);
// The DOS error for a host program that could not be started (an errno
// value): 11 (invalid format) for a file the host cannot run, 5 where it may
// not (or the file is being written), 2 for a missing interpreter, 8 (not
// enough memory) where the host lacks the room to start it.
int StartErrorCode(int hostErrno);
// Whether a resolved DOS path is "COMMAND.COM" in a drive's root, any case.
bool IsCommandInterpreter(const ResolvedPath& program);
// The user's shell: SHELL when it names a program by an absolute path, else
// /bin/sh.
std::filesystem::path UserShell(const HostEnv& env);

// What a start tells the user while it waits for something or while the
// program runs out of sight (in DOSBox's window): `line` says which (the
// wait, or "DUKE3D.EXE is running in the DOSBox window"), `links` what the
// DOS machine is linked to ("" none), and `running` names the program that
// runs meanwhile ("" none). All empty: nothing to tell any more.
// `escGivesUp`: the line offers Esc to give up the wait, and an Esc typed
// meanwhile is taken for that; otherwise keys are left to the program.
struct StartStatus {
  std::string line, links, running;
  bool escGivesUp = false;
  bool operator==(const StartStatus&) const = default;
};

class ProgramStart {
 public:
  // What the back end does for a start: `starting` sees the record just
  // before the program runs, `run` runs a host command and waits (false
  // when it could not be started), `status` tells the user what the start
  // is waiting for or where the program runs and gives false once the user
  // has given up waiting.
  struct Hooks {
    std::function<void(const StartRecord&)> starting;
    std::function<bool(const StartRecord&, const HostCommand&)> run;
    std::function<bool(const StartStatus&)> status;
  };
  // The headless machine's scripted starts: true or false when it took the
  // start itself (started or not), nothing when the host should run it.
  using Script = std::function<std::optional<bool>(const StartRecord&, const StartPlan&)>;

  explicit ProgramStart(HostEnv env = ProcessEnv()) : env_(std::move(env)) {}

  void SetEnv(HostEnv env) { env_ = std::move(env); }
  void SetScript(Script script) { script_ = std::move(script); }
  // How the host names in the link settings are looked up.
  void SetResolver(links::Resolver resolve) { resolve_ = std::move(resolve); }
  const HostEnv& Env() const { return env_; }
  // The links that a DOS program started now would have, from the settings.
  links::Parsed Links() const { return links::Parse(env_, resolve_); }
  // The network that DOS_IPX=serve asks for, served from now on as a DOS
  // program's start serves it (why it cannot be, or nothing); Serving()
  // tells whether it is, StopServing() ends it.
  std::optional<std::string> Serve(const links::Links& links);
  bool Serving() const { return served_.Port() != 0; }
  void StopServing() { served_.Stop(); }

  // Starts the program that `program` resolves to, with rec's command line
  // in rec's current directory, and fills in rec: kind, started, refusal,
  // exit code. `checked` is the program file as it was opened beneath its
  // drive (exe, handle and start folder), or openError why it could not be.
  // The result is 0 or a DOS error code.
  int Start(StartRecord& rec, const ResolvedPath& program, const HostCommand& checked,
            int openError, const DosFs& fs, const Hooks& hooks);

 private:
  HostEnv env_;
  Script script_;
  links::Resolver resolve_ = links::SystemResolver();
  // DOS_IPX=serve: the network served for as long as the machine runs.
  links::ServedNetwork served_;
};

}  // namespace platform
