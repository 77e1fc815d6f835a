#include "platform/exec/dosbox.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "platform/dos/drives.h"
#include "platform/dos/errors.h"
#include "platform/exec/dosbox_settings.h"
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

// The first byte of a text that DOSBox's shell would not take as it stands
// inside quotes (a quote, a variable, a redirection, a control character),
// or nothing when it takes the whole text.
std::optional<char> ShellMisreads(std::string_view text) {
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '"' || c == '%' || c == '<' || c == '>' || c == '|') return c;
  }
  return std::nullopt;
}

// A character as a message shows it: "^J" for a control character.
std::string Shown(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  if (u < 0x20 || u == 0x7F) return std::string("^") + static_cast<char>(u ^ 0x40);
  return std::string(1, c);
}

bool WriteFile(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

// A file that the user reads written whole: a temporary beside it, then
// renamed into its place.
bool WriteWhole(const fs::path& file, std::string_view bytes) {
  std::string temp = file.string() + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = true;
  while (ok && !bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  ok = ::fchmod(fd, 0644) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), file.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

// Whether path lies in folder or is folder itself (both as they resolve).
bool Within(const fs::path& path, const fs::path& folder) {
  std::error_code ec;
  const fs::path p = fs::weakly_canonical(path, ec);
  const fs::path f = fs::weakly_canonical(folder, ec);
  const auto [fi, pi] = std::mismatch(f.begin(), f.end(), p.begin(), p.end());
  return fi == f.end();
}

// Why a folder cannot hold the folder of a start, "" when it can: it must be
// an absolute folder to write in, outside every drive but one that is the
// whole host ("/"), with a path that DOSBox's shell takes (and, with a
// modem, that LD_PRELOAD takes: no blank).
std::string Unfit(const fs::path& dir, const DosFs& drives, bool modem) {
  if (dir.empty() || !dir.is_absolute()) return "not absolute";
  std::error_code ec;
  const fs::file_status st = fs::status(dir, ec);
  if (!fs::exists(st)) return "missing";
  if (!fs::is_directory(st)) return "no folder";
  for (char d = 'A'; d <= 'Z'; ++d) {
    if (!drives.HasDrive(d)) continue;
    const fs::path root = fs::weakly_canonical(drives.DriveRoot(d), ec);
    if (root != "/" && Within(dir, root)) return std::string("in drive ") + d;
  }
  if (std::optional<char> c = ShellMisreads(dir.string())) return "holds " + Shown(*c);
  if (modem && dir.string().find(' ') != std::string::npos) return "holds a blank";
  if (::access(dir.c_str(), W_OK | X_OK) != 0) return "not writable";
  return "";
}

// Where the folder of a start goes: the cache, else TMPDIR, else /tmp,
// the first that will do; or, when none will, what was tried, for the user.
struct Place {
  fs::path parent;
  std::string refusal;
};

Place RunPlace(const HostEnv& env, const DosFs& drives, bool modem) {
  std::vector<std::pair<std::string, fs::path>> tried = {{"cache", CacheFolder(env)}};
  if (const std::optional<std::string> tmp = env("TMPDIR"); tmp && !tmp->empty())
    tried.emplace_back("TMPDIR", *tmp);
  tried.emplace_back("/tmp", "/tmp");
  std::string why;
  for (const auto& [name, dir] : tried) {
    const std::string unfit = Unfit(dir, drives, modem);
    if (unfit.empty()) return {dir, ""};
    why += (why.empty() ? "" : "; ") + name + ": " + unfit;
  }
  return {{}, "No folder for DOSBox's files; tried:\n" + why};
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

fs::path TempFolder(const HostEnv& env) {
  if (const std::optional<std::string> tmp = env("TMPDIR");
      tmp && !tmp->empty() && tmp->front() == '/') {
    std::error_code ec;
    if (fs::is_directory(*tmp, ec)) return *tmp;
  }
  return "/tmp";
}

fs::path CacheFolder(const HostEnv& env) {
  if (const std::optional<std::string> cache = env("XDG_CACHE_HOME");
      cache && !cache->empty() && cache->front() == '/')
    return fs::path(*cache) / "kov";
  if (const std::optional<std::string> home = env("HOME");
      home && !home->empty() && home->front() == '/')
    return fs::path(*home) / ".cache" / "kov";
  return TempFolder(env) / ("kov-cache-" + std::to_string(::geteuid()));
}

fs::path LogFile(const HostEnv& env) {
  return CacheFolder(env) / "dosbox.log";
}

fs::path LastConfigFile(const HostEnv& env) {
  return CacheFolder(env) / "last-dosbox.conf";
}

fs::path LastLinksFile(const HostEnv& env) {
  return CacheFolder(env) / "last-links.conf";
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

namespace {

// The settings of the suite's configuration: the defaults, which the user's
// files after it may change, and the machine's links.
std::string Settings(bool sound, const links::Links& links) {
  std::string conf =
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
  return conf;
}

// "C:" and "\GAMES\DUKE3D" of "C:\GAMES\DUKE3D".
std::pair<std::string, std::string> DriveAndPath(const std::string& dosDir) {
  std::string path = dosDir.size() > 2 ? dosDir.substr(2) : "";
  if (path.empty()) path = "\\";
  return {dosDir.substr(0, 2), path};
}

}  // namespace

std::string Config(const fs::path& runFolder, const std::vector<char>& drives, bool sound,
                   const links::Links& links) {
  std::string conf =
      "# DOSBox settings of the suite for one start of a DOS program, written\n"
      "# anew for each start. DOSBox reads them first: the user's own files after\n"
      "# them change what they set, but this [autoexec] runs before any other and\n"
      "# quits DOSBox when the program ends.\n";
  conf += Settings(sound, links);
  conf += "[autoexec]\n@echo off\n";
  conf += "mount a \"" + (runFolder / "A").string() + "\"\n";
  for (char d : drives) {
    const std::string letter(1, d);
    conf += "mount " + letter + " \"" + (runFolder / letter).string() + "\"\n";
  }
  conf += "cls\na:\\kovload.com\nexit\n";
  return conf;
}

std::string LinksConfig(const links::Links& links) {
  const std::string sections = links::ConfigSections(links);
  if (sections.empty()) return "";
  return "# The DOS machine's links (DOS_IPX, DOS_COM1 to DOS_COM4), read after the\n"
         "# user's own files, so that these settings count.\n" +
         sections;
}

std::string RerunConfig(const StartPlan& plan, const DosFs& fs, bool sound) {
  std::string conf =
      "# The suite's DOSBox settings of the last start of a DOS program, to run it\n"
      "# again by hand as dosbox.log beside this file shows: first this file, then\n"
      "# the user's own, then last-links.conf where the start had links. Here\n"
      "# DOSBox's shell starts the program, which it hands the command line with\n"
      "# trailing blanks left out.\n";
  conf += Settings(sound, plan.links);
  conf += "[autoexec]\n@echo off\n";
  std::error_code ec;
  for (char d = 'C'; d <= 'Y'; ++d) {
    if (!fs.HasDrive(d)) continue;
    const std::string folder = fs::absolute(fs.DriveRoot(d), ec).string();
    if (std::optional<char> c = ShellMisreads(folder))
      conf += std::string("# Drive ") + d + ": its folder's name holds " + Shown(*c) +
              ", which DOSBox's shell cannot take: mount it by hand.\n";
    else
      conf += std::string("mount ") + d + " \"" + folder + "\"\n";
  }
  conf += links::ByHandIpxLines(plan.links);
  const auto [drive, path] = DriveAndPath(plan.dosDir);
  conf += drive + "\ncd " + path + "\n";
  if (std::optional<char> c = ShellMisreads(plan.tail)) {
    conf += "# The command line (" + std::to_string(plan.tail.size()) + " bytes) holds " +
            Shown(*c) + ", which DOSBox's shell would take for its own: start\n# " +
            ProgramName(plan.dosProgram) + " by hand.\n";
    return conf;
  }
  conf += plan.dosProgram + plan.tail + "\nexit\n";
  return conf;
}

std::string ProgramName(std::string_view dosProgram) {
  const std::vector<std::string> parts = Components(dosProgram);
  return parts.empty() ? std::string() : DosUpper(parts.back());
}

namespace {

// How DOSBox ended, as the loader's report and DOSBox's own status tell it.
struct Ending {
  bool started = false;  // the program was started (it may not have ended)
  std::optional<int> exitCode;
  std::string refusal;  // for the user, when the start failed
  std::string logLine;  // what the log says of the end
  int code = 0;         // 0 or a DOS error code
};

// A path as the user knows it: the home folder as "~".
std::string ShownPath(const fs::path& path, const HostEnv& env) {
  const std::string p = path.string();
  const std::optional<std::string> home = env("HOME");
  if (home && home->size() > 1 && p.starts_with(*home + "/")) return "~" + p.substr(home->size());
  return p;
}

Ending ReadEnding(const fs::path& report, const std::optional<int>& status, const std::string& name,
                  const std::string& log) {
  std::ifstream in(report, std::ios::binary);
  const std::string result((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string shownStatus = status ? std::to_string(*status) : std::string("unknown");
  const bool underWay = result.size() >= 3 && result[0] == 2;
  // The user's end of DOSBox: Ctrl+C on the terminal (which DOSBox takes
  // as its window's close once it has started), or its window closed.
  const bool userEnded = status && (*status == 128 + SIGINT || (*status == 0 && underWay));
  Ending e;
  if (result.size() >= 3 && result[0] == 0) {
    e.started = true;
    e.exitCode = static_cast<unsigned char>(result[1]);
    e.logLine = name + " ended with exit code " + std::to_string(*e.exitCode);
  } else if (result.size() >= 3 && result[0] == 1) {
    e.code = static_cast<unsigned char>(result[1]);
    e.refusal = LoaderFailure(e.code, result[2]);
    e.logLine = e.refusal;
  } else if (userEnded) {
    // Nothing is lost: the program's files are as it left them.
    e.started = true;
    e.logLine = "DOSBox was ended (Ctrl+C, or its window closed) before " + name + " ended";
  } else {
    e.code = err::kAccessDenied;
    e.refusal = std::string(underWay ? "DOSBox ended while the program ran"
                                     : "DOSBox ended before the program started") +
                " (status " + shownStatus + ")\nIts messages: " + log;
    e.logLine = e.refusal.substr(0, e.refusal.find('\n'));
  }
  return e;
}

}  // namespace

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
  fs::create_directories(cache, ec);
  const Place place = RunPlace(env, fs, plan.links.HasModem());
  if (place.parent.empty()) return refuse(place.refusal, err::kAccessDenied);
  RunFolder folder(place.parent);
  const fs::path& dir = folder.Path();
  if (dir.empty())
    return refuse("No folder for DOSBox's files in " + place.parent.string(), err::kAccessDenied);
  const auto cannotWrite = [&] {
    return refuse("Cannot write DOSBox's files in " + dir.string(), err::kAccessDenied);
  };

  fs::create_directory(dir / "A", ec);
  if (!WriteFile(dir / "A" / "KOVLOAD.COM", LoaderImage()) ||
      !WriteFile(dir / "A" / "KOVRUN.IN", LoaderRequest(plan)))
    return cannotWrite();
  std::vector<char> drives;
  for (char d = 'C'; d <= 'Y'; ++d) {
    if (!fs.HasDrive(d)) continue;
    fs::create_directory_symlink(fs::absolute(fs.DriveRoot(d), ec), dir / std::string(1, d), ec);
    if (!ec) drives.push_back(d);
  }
  const bool sound = HasAudioDevice(env);
  const fs::path conf = dir / "dosbox.conf";
  if (!WriteFile(conf, Config(dir, drives, sound, plan.links))) return cannotWrite();
  const std::string linksConf = LinksConfig(plan.links);
  const fs::path linksFile = dir / "links.conf";
  if (!linksConf.empty() && !WriteFile(linksFile, linksConf)) return cannotWrite();
  const fs::path dialBound = dir / "kovdial.so";
  if (plan.links.HasModem() && !WriteFile(dialBound, DialBoundImage())) return cannotWrite();

  // The suite's settings first, the user's files, the links last.
  const std::vector<UserFile> users = FindUserFiles(env, fs.Resolve(plan.dosDir).host);
  HostCommand cmd;
  cmd.exe = *exe;
  cmd.args = {"-conf", conf.string()};
  std::vector<std::string> rerun = {exe->string(), "-conf", LastConfigFile(env).string()};
  for (const UserFile& user : users) {
    if (!user.given) continue;
    cmd.args.insert(cmd.args.end(), {"-conf", user.path.string()});
    rerun.insert(rerun.end(), {"-conf", user.path.string()});
  }
  if (!linksConf.empty()) {
    cmd.args.insert(cmd.args.end(), {"-conf", linksFile.string()});
    rerun.insert(rerun.end(), {"-conf", LastLinksFile(env).string()});
  }
  cmd.cwd = dir;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
    cmd.env.emplace_back(name, env(name));
  std::optional<std::string> audio = env("SDL_AUDIODRIVER");
  // No sound card: SDL is not even to look for one (ALSA's complaints).
  if (!audio && !sound) audio = "dummy";
  cmd.env.emplace_back("SDL_AUDIODRIVER", audio);
  if (plan.links.HasModem()) {
    const std::optional<std::string> preload = env("LD_PRELOAD");
    cmd.env.emplace_back("LD_PRELOAD", dialBound.string() + (preload ? " " + *preload : ""));
  }
  std::optional<int> dosboxStatus;
  cmd.exitCode = &dosboxStatus;

  // The log: the command line, what the user's files hold that does not
  // count, how to run it again; then DOSBox's own output.
  std::vector<std::string> words = {exe->string()};
  words.insert(words.end(), cmd.args.begin(), cmd.args.end());
  std::string head = ShellLine(words) + "\n";
  const std::vector<OwnedKey> owned = OwnedKeys(linksConf);
  for (const UserFile& user : users) {
    if (!user.given) {
      head += "kov: " + user.path.string() + " " + user.problem + ": not given to DOSBox\n";
      continue;
    }
    for (const std::string& note : CheckUserFile(user, owned))
      head += "kov: " + user.path.string() + " " + note + "\n";
  }
  head += "kov: to run it again: " + ShellLine(rerun) + "\n";
  head += "kov: DOSBox's own output follows\n";
  const fs::path log = LogFile(env);
  WriteWhole(log, head);
  WriteWhole(LastConfigFile(env), RerunConfig(plan, fs, sound));
  if (linksConf.empty())
    fs::remove(LastLinksFile(env), ec);
  else
    WriteWhole(LastLinksFile(env), linksConf);
  cmd.output = log;
  cmd.appendOutput = true;

  // The program runs in a window of its own, or with none at all (a video
  // driver that shows nothing): the screen says so, and how to end it then.
  const std::string name = ProgramName(plan.dosProgram);
  const std::optional<std::string> video = env("SDL_VIDEODRIVER");
  const bool windowless = video && DosUpper(*video) == "DUMMY";
  status(StartStatus{windowless ? name + " runs in DOSBox without a window: Ctrl+C ends DOSBox, "
                                         "nothing lost"
                                : name + " is running in the DOSBox window",
                     linked, name});
  bool ran = false;
  {
    const ScopedHostSettings settings(cmd);
    ran = run(cmd);
  }
  status(StartStatus{});
  if (!ran) return refuse("DOSBox could not be started", err::kAccessDenied);

  const Ending end = ReadEnding(dir / "A" / "KOVRUN.OUT", dosboxStatus, name, ShownPath(log, env));
  if (std::ofstream out(log, std::ios::app); out) out << "kov: " << end.logLine << "\n";
  if (!end.started) return refuse(end.refusal, end.code);
  rec.started = true;
  rec.exitCode = end.exitCode;
  return 0;
}

}  // namespace platform::dosbox
