// DOS programs in DOSBox. Each start gets a folder of its own, outside the
// drives (in the user's cache, else the temporary folder): drive A holds our
// loader (KOVLOAD.COM) and its request, each mapped drive C to Y is a link
// to its host folder. DOSBox reads the suite's configuration for the run
// first (its settings the defaults, its [autoexec] the loader's start and
// DOSBox's end when the program ends, so that no other [autoexec] runs),
// then the user's own files (dosbox_settings.h), and last the DOS machine's
// links, which the user's files cannot change. dosbox.log in the suite's
// cache folder begins with DOSBox's command line and notes on the user's
// files, and then holds DOSBox's own console output; last-dosbox.conf
// beside it runs the last start again by hand.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exec/program_start.h"

namespace platform::dosbox {

// The longest command tail DOS can hand a program.
inline constexpr std::size_t kMaxTail = 126;
// The size of the loader's request file.
inline constexpr std::size_t kRequestSize = 640;

// Why a DOS program cannot be started, found before anything is written;
// nothing when it can. A second line, after a newline, says what to do.
std::optional<std::string> CheckStart(const StartPlan& plan, const HostEnv& env);

// A display for DOSBox's window: DISPLAY, WAYLAND_DISPLAY or a video driver
// chosen with SDL_VIDEODRIVER.
bool HasDisplay(const HostEnv& env);
// Something to play sound on: a chosen SDL_AUDIODRIVER, a sound server, a
// sound card.
bool HasAudioDevice(const HostEnv& env);
// An 8.3 name that DOS can reach ("DUKE3D", "COMMIT.EXE").
bool IsDosName(std::string_view name);
// The program of that name in the first absolute folder of PATH that holds
// it; nothing when none does.
std::optional<std::filesystem::path> FindOnPath(const std::string& name, const HostEnv& env);

// The temporary folder: TMPDIR when it names an absolute folder, else /tmp.
std::filesystem::path TempFolder(const HostEnv& env);
// The suite's folder in the user's cache: $XDG_CACHE_HOME/kov, else
// ~/.cache/kov, else (no absolute HOME) kov-cache-UID in the temporary
// folder. Always absolute.
std::filesystem::path CacheFolder(const HostEnv& env);
// Where the command line and DOSBox's console output of the latest start go.
std::filesystem::path LogFile(const HostEnv& env);
// The suite's configuration of the latest start, to run it again by hand
// (RerunConfig), and its links, read after the user's files.
std::filesystem::path LastConfigFile(const HostEnv& env);
std::filesystem::path LastLinksFile(const HostEnv& env);

// The loader's request: the directory, the program and the tail at their
// fixed offsets, and the IPX network to join first (see kovload.asm).
std::string LoaderRequest(const StartPlan& plan);
// The suite's configuration of one run, read before the user's files: the
// defaults (fullscreen=false, machine=svga_s3, memsize=16, cycles=auto, and
// sound as the machine has it), the machine's serial ports and IPX network,
// and the [autoexec] that mounts the drives (each a folder named by its
// letter inside runFolder, A the loader's), starts the loader and quits.
std::string Config(const std::filesystem::path& runFolder, const std::vector<char>& drives,
                   bool sound, const links::Links& links = {});
// The machine's links once more, read after the user's files so that they
// count ("" without links).
std::string LinksConfig(const links::Links& links);
// The same start as a configuration that a user runs by hand after the
// user's files (see the log): the drives mounted from their own folders and
// the program started by DOSBox's shell in its directory. A drive whose
// folder DOSBox's shell cannot name, or a command line that the shell would
// take for its own (< > | %, control characters), is left to the user, as
// a comment says.
std::string RerunConfig(const StartPlan& plan, const DosFs& fs, bool sound);

// The library that DOSBox is started with when it has a modem: it bounds
// the time a modem's call may take to connect (CONNECT_SECONDS in
// dial/kovdial.c), so that a call to a host that never answers ends in the
// modem's NO CARRIER rather than a DOSBox that stands still for minutes.
std::string_view DialBoundImage();

// The name of a DOS program as DOS shows it ("DUKE3D.EXE").
std::string ProgramName(std::string_view dosProgram);

// Runs the plan's DOS program in DOSBox through `run` and fills in rec:
// started, the exit code, or why it did not start. `status` tells the user
// what the start waits for, that the program runs in DOSBox's window and
// what the machine is linked to.
int Run(StartRecord& rec, const StartPlan& plan, const DosFs& fs, const HostEnv& env,
        const std::function<bool(const HostCommand&)>& run,
        const std::function<bool(const StartStatus&)>& status);

}  // namespace platform::dosbox
