#include "platform/exec/dosbox.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "platform/dos/drives.h"
#include "platform/dos/errors.h"
#include "platform/exec/loader_image.h"
#include "platform/exec/spawn.h"

namespace platform::dosbox {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kDirOffset = 0;
constexpr std::size_t kProgramOffset = 128;
constexpr std::size_t kTailOffset = 256;
constexpr std::size_t kJoinOffset = 384;
constexpr std::size_t kJoinWaitOffset = 512;
constexpr std::size_t kPathMax = 127;  // room for the NUL in each field

bool Set(const HostEnv& env, const char* name) {
  const std::optional<std::string> v = env(name);
  return v && !v->empty();
}

// The components of a DOS path after its drive ("C:\A\B" gives A and B).
std::vector<std::string> Components(std::string_view dosPath) {
  std::vector<std::string> parts;
  if (dosPath.size() >= 2 && dosPath[1] == ':') dosPath.remove_prefix(2);
  std::string part;
  for (char c : dosPath) {
    if (c == '\\') {
      if (!part.empty()) parts.push_back(std::move(part));
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

char DriveOf(std::string_view dosPath) {
  return dosPath.size() >= 2 && dosPath[1] == ':'
             ? static_cast<char>(std::toupper(static_cast<unsigned char>(dosPath[0])))
             : '?';
}

// A path that DOSBox's shell takes inside quotes as it stands: no quote, no
// variable, no redirection.
bool PlainHostPath(const fs::path& path) {
  for (unsigned char c : path.string()) {
    const bool plain = std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-' ||
                       c == '+' || c == '~' || c == ',' || c == '@' || c == '=' || c == ' ';
    if (!plain) return false;
  }
  return true;
}

bool WriteFile(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

// The run's own folder, removed with everything in it (the drive links, not
// what they lead to) when the run is over. It holds a lock for as long as
// the run lives, so the folder of a run that was killed is known for what
// it is and cleared away by the next run.
class RunFolder {
 public:
  explicit RunFolder(const fs::path& parent) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    RemoveAbandoned(parent);
    std::string templ = (parent / (std::string(kPrefix) + "XXXXXX")).string();
    if (::mkdtemp(templ.data()) == nullptr) return;
    lock_ = ::open((fs::path(templ) / kLockName).c_str(),
                   O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock_ >= 0 && ::flock(lock_, LOCK_EX | LOCK_NB) == 0) {
      path_ = templ;
      return;
    }
    fs::remove_all(templ, ec);
  }
  ~RunFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
    if (lock_ >= 0) ::close(lock_);
  }
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;
  const fs::path& Path() const { return path_; }

  static constexpr const char* kPrefix = "dosbox-";
  static constexpr const char* kLockName = "kovrun.lock";
  static constexpr time_t kSettleSeconds = 10;

 private:
  // Only folders that carry a run's lock, and whose lock nobody holds.
  static void RemoveAbandoned(const fs::path& parent) {
    std::error_code ec;
    std::vector<fs::path> abandoned;
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
      const fs::path& dir = it->path();
      if (!dir.filename().string().starts_with(kPrefix) || !it->is_directory(ec) ||
          it->is_symlink(ec))
        continue;
      const int fd = ::open((dir / kLockName).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) continue;
      // A lock made a moment ago may belong to a run that has not taken it yet.
      struct stat st {};
      const bool old = ::fstat(fd, &st) == 0 && st.st_mtime < ::time(nullptr) - kSettleSeconds;
      if (old && ::flock(fd, LOCK_EX | LOCK_NB) == 0) abandoned.push_back(dir);
      ::close(fd);
    }
    for (const fs::path& dir : abandoned) fs::remove_all(dir, ec);
  }

  fs::path path_;
  int lock_ = -1;
};

// The DOS error that the loader reports, as a line for the user.
std::string LoaderFailure(int code, int step) {
  const char* what = step == 3 ? "DOS cannot change to the directory" : "DOS cannot start it";
  if (step == 1 || step == 2) what = "The loader could not start in DOSBox";
  return std::string(what) + " (error " + std::to_string(code) + ": " +
         std::string(ErrorText(code)) + ")";
}

}  // namespace

bool HasDisplay(const HostEnv& env) {
  return Set(env, "DISPLAY") || Set(env, "WAYLAND_DISPLAY") || Set(env, "SDL_VIDEODRIVER");
}

bool HasAudioDevice(const HostEnv& env) {
  if (Set(env, "SDL_AUDIODRIVER") || Set(env, "PULSE_SERVER")) return true;
  std::error_code ec;
  if (const std::optional<std::string> run = env("XDG_RUNTIME_DIR"); run && !run->empty()) {
    if (fs::exists(fs::path(*run) / "pulse" / "native", ec) ||
        fs::exists(fs::path(*run) / "pipewire-0", ec))
      return true;
  }
  if (fs::exists("/dev/dsp", ec)) return true;
  for (fs::directory_iterator it("/dev/snd", ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with("pcm")) return true;
  }
  return false;
}

bool IsDosName(std::string_view name) {
  // DOSBox's shell takes names in plain ASCII only.
  return platform::IsDosName(name) && std::all_of(name.begin(), name.end(), [](char c) {
           return static_cast<unsigned char>(c) < 0x7F;
         });
}

std::optional<fs::path> FindOnPath(const std::string& name, const HostEnv& env) {
  const std::string path = env("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string dir = path.substr(start, end - start);
    // Only absolute folders: an empty entry would mean the current one.
    if (!dir.empty() && dir.front() == '/') {
      const fs::path candidate = fs::path(dir) / name;
      std::error_code ec;
      if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    start = end + 1;
  }
  return std::nullopt;
}

fs::path CacheFolder(const HostEnv& env) {
  if (const std::optional<std::string> cache = env("XDG_CACHE_HOME");
      cache && !cache->empty() && cache->front() == '/')
    return fs::path(*cache) / "kov";
  if (const std::optional<std::string> home = env("HOME");
      home && !home->empty() && home->front() == '/')
    return fs::path(*home) / ".cache" / "kov";
  std::error_code ec;
  return fs::temp_directory_path(ec) / "kov-cache";
}

fs::path LogFile(const HostEnv& env) {
  return CacheFolder(env) / "dosbox.log";
}

std::optional<std::string> CheckStart(const StartPlan& plan, const HostEnv& env) {
  if (!HasDisplay(env))
    return "DOS programs need a display\nSet DISPLAY, or SDL_VIDEODRIVER for a run without one";
  if (plan.tail.size() > kMaxTail)
    return "Command line of " + std::to_string(plan.tail.size()) + " bytes: DOS takes " +
           std::to_string(kMaxTail);
  if (DriveOf(plan.dosProgram) == 'Z' || DriveOf(plan.dosDir) == 'Z')
    return "DOSBox keeps drive Z for itself";
  if (plan.dosProgram.size() > kPathMax || plan.dosDir.size() > kPathMax)
    return "Path too long for DOS";
  for (const std::string* path : {&plan.dosDir, &plan.dosProgram}) {
    for (const std::string& part : Components(*path)) {
      if (!IsDosName(part)) return "Not a DOS name: " + part.substr(0, 30);
    }
  }
  return std::nullopt;
}

std::string LoaderRequest(const StartPlan& plan) {
  std::string req(kRequestSize, '\0');
  req.replace(kDirOffset, plan.dosDir.size(), plan.dosDir);
  req.replace(kProgramOffset, plan.dosProgram.size(), plan.dosProgram);
  req[kTailOffset] = static_cast<char>(plan.tail.size());
  req.replace(kTailOffset + 1, plan.tail.size(), plan.tail);
  req[kTailOffset + 1 + plan.tail.size()] = '\r';
  const std::string join = links::IpxJoinTail(plan.links).substr(0, kPathMax - 1);
  if (!join.empty()) {
    req[kJoinOffset] = static_cast<char>(join.size());
    req.replace(kJoinOffset + 1, join.size(), join);
    req[kJoinOffset + 1 + join.size()] = '\r';
    const std::string wait = links::IpxWaitMessage(plan.links).substr(0, kPathMax - 3) + "\r\n$";
    req.replace(kJoinWaitOffset, wait.size(), wait);
  }
  return req;
}

std::string Config(const fs::path& runFolder, const std::vector<char>& drives, bool sound,
                   const links::Links& links) {
  std::string conf =
      "# DOSBox settings for one DOS program started by the suite, written anew\n"
      "# for each start. No other configuration is read.\n"
      "[sdl]\n"
      "fullscreen=false\n"
      "\n"
      "[dosbox]\n"
      "machine=svga_s3\n"
      "memsize=16\n"
      "\n"
      "[cpu]\n"
      "core=auto\n"
      "cycles=auto\n"
      "\n"
      "[mixer]\n";
  conf += sound ? "nosound=false\n" : "nosound=true\n";
  conf += "\n[midi]\n";
  conf += sound ? "mpu401=intelligent\nmididevice=default\n" : "mpu401=none\nmididevice=none\n";
  conf += "\n" + links::ConfigSections(links);
  conf += "[autoexec]\n@echo off\n";
  conf += "mount a \"" + (runFolder / "A").string() + "\"\n";
  for (char d : drives) {
    const std::string letter(1, d);
    conf += "mount " + letter + " \"" + (runFolder / letter).string() + "\"\n";
  }
  conf += links::AutoexecLines(links);
  conf += "cls\na:\\kovload.com\nexit\n";
  return conf;
}

std::string ProgramName(std::string_view dosProgram) {
  const std::vector<std::string> parts = Components(dosProgram);
  return parts.empty() ? std::string() : DosUpper(parts.back());
}

int Run(StartRecord& rec, const StartPlan& plan, const DosFs& fs, const HostEnv& env,
        const std::function<bool(const HostCommand&)>& run,
        const std::function<bool(const StartStatus&)>& status) {
  auto refuse = [&](std::string why, int code) {
    rec.started = false;
    rec.refusal = std::move(why);
    return code;
  };
  const std::optional<fs::path> exe = FindOnPath("dosbox", env);
  if (!exe) return refuse("DOSBox is not installed", err::kFileNotFound);
  if (std::optional<std::string> why = links::CheckListenPorts(plan.links))
    return refuse(std::move(*why), err::kAccessDenied);
  // A user who gives up the wait has the program all the same, which then
  // finds its cable unconnected.
  const std::string linked = links::Summary(plan.links);
  links::WaitForListeners(plan.links, [&](const std::string& waiting) {
    return status(StartStatus{waiting, linked, "", true});
  });

  const fs::path cache = CacheFolder(env);
  std::error_code ec;
  // LD_PRELOAD parts its list at blanks: the dialing library's path may
  // hold none.
  const auto fits = [&](const fs::path& path) {
    return PlainHostPath(path) &&
           !(plan.links.HasModem() && path.string().find(' ') != std::string::npos);
  };
  fs::path parent = cache;
  if (!fits(parent)) parent = fs::temp_directory_path(ec);
  RunFolder folder(parent);
  const fs::path& dir = folder.Path();
  if (dir.empty() || !fits(dir))
    return refuse("No folder for DOSBox in " + parent.string(), err::kAccessDenied);

  fs::create_directory(dir / "A", ec);
  if (!WriteFile(dir / "A" / "KOVLOAD.COM", LoaderImage()) ||
      !WriteFile(dir / "A" / "KOVRUN.IN", LoaderRequest(plan)))
    return refuse("Cannot write DOSBox's files in " + dir.string(), err::kAccessDenied);
  std::vector<char> drives;
  for (char d = 'C'; d <= 'Y'; ++d) {
    if (!fs.HasDrive(d)) continue;
    fs::create_directory_symlink(fs::absolute(fs.DriveRoot(d), ec), dir / std::string(1, d), ec);
    if (!ec) drives.push_back(d);
  }
  if (!WriteFile(dir / "dosbox.conf", Config(dir, drives, HasAudioDevice(env), plan.links)))
    return refuse("Cannot write DOSBox's files in " + dir.string(), err::kAccessDenied);
  const fs::path dialBound = dir / "kovdial.so";
  if (plan.links.HasModem() && !WriteFile(dialBound, DialBoundImage()))
    return refuse("Cannot write DOSBox's files in " + dir.string(), err::kAccessDenied);

  HostCommand cmd;
  cmd.exe = *exe;
  cmd.args = {"-conf", (dir / "dosbox.conf").string()};
  cmd.cwd = dir;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
    cmd.env.emplace_back(name, env(name));
  std::optional<std::string> audio = env("SDL_AUDIODRIVER");
  // No sound card: SDL is not even to look for one (ALSA's complaints).
  if (!audio && !HasAudioDevice(env)) audio = "dummy";
  cmd.env.emplace_back("SDL_AUDIODRIVER", audio);
  if (plan.links.HasModem()) {
    const std::optional<std::string> preload = env("LD_PRELOAD");
    cmd.env.emplace_back("LD_PRELOAD", dialBound.string() + (preload ? " " + *preload : ""));
  }
  fs::create_directories(cache, ec);
  cmd.output = LogFile(env);

  // The program runs in a window of its own: the screen says so.
  const std::string name = ProgramName(plan.dosProgram);
  status(StartStatus{name + " is running in the DOSBox window", linked, name});
  bool ran = false;
  {
    const ScopedHostSettings settings(cmd);
    ran = run(cmd);
  }
  status(StartStatus{});
  if (!ran) return refuse("DOSBox could not be started", err::kAccessDenied);

  std::ifstream in(dir / "A" / "KOVRUN.OUT", std::ios::binary);
  const std::string result((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (result.size() < 3) return refuse("DOSBox ended before the program did", err::kAccessDenied);
  const int code = static_cast<unsigned char>(result[1]);
  if (result[0] != 0) return refuse(LoaderFailure(code, result[2]), code);
  rec.started = true;
  rec.exitCode = code;
  return 0;
}

}  // namespace platform::dosbox
