/*
 * Finds and reads the user's own DOSBox configuration files and words notes on lines in them that
 * will not take effect. FindUserFiles gathers the files, and CheckUserFile turns one file's text
 * into notes. The suite's own configuration text goes through OwnedKeys first, and the resulting
 * list is handed to CheckUserFile, which uses it to spot settings that the suite overrides. Both
 * parse through ReadLines, so the two sides agree on sections and lower-case keys. ShellLine
 * stands apart and joins words into one command line for a shell.
 */
#include "platform/exec/dosbox_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace platform::dosbox {

namespace {

namespace fs = std::filesystem;

// How much of a user's file is read for the checks; DOSBox reads it all.
constexpr std::size_t kCheckedBytes = 1 << 20;

// The sections of DOSBox 0.74 and their settings ([autoexec] holds lines).
struct Section {
  const char* name;
  // Must be written in lower case, since a key from a file is lowered before it is compared with
  // these.
  std::vector<const char*> keys;
};
// Built on the first call and kept until the program ends, so the pointers that FindSection hands
// out stay valid.
const std::vector<Section>& DosBoxSections() {
  static const std::vector<Section> sections = {
      {"sdl",
       {"fullscreen", "fulldouble", "fullresolution", "windowresolution", "output", "autolock",
        "sensitivity", "waitonerror", "priority", "mapperfile", "usescancodes"}},
      {"dosbox", {"language", "machine", "captures", "memsize"}},
      {"render", {"frameskip", "aspect", "scaler"}},
      {"cpu", {"core", "cputype", "cycles", "cycleup", "cycledown"}},
      {"mixer", {"nosound", "rate", "blocksize", "prebuffer"}},
      {"midi", {"mpu401", "mididevice", "midiconfig"}},
      {"sblaster",
       {"sbtype", "sbbase", "irq", "dma", "hdma", "sbmixer", "oplmode", "oplemu", "oplrate"}},
      {"gus", {"gus", "gusrate", "gusbase", "gusirq", "gusdma", "ultradir"}},
      {"speaker", {"pcspeaker", "pcrate", "tandy", "tandyrate", "disney"}},
      {"joystick", {"joysticktype", "timed", "autofire", "swap34", "buttonwrap"}},
      {"serial", {"serial1", "serial2", "serial3", "serial4"}},
      {"dos", {"xms", "ems", "umb", "keyboardlayout"}},
      {"ipx", {"ipx"}},
      {"autoexec", {}},
  };
  return sections;
}

// The match is exact, so the caller lowers the name first. Gives null for an unknown name, the
// empty one included.
const Section* FindSection(std::string_view name) {
  for (const Section& s : DosBoxSections())
    if (name == s.name) return &s;
  return nullptr;
}

std::string Lower(std::string_view s) {
  std::string r(s);
  // The cast to unsigned char matters: std::tolower is undefined for the negative values that
  // bytes above 0x7F have where char is signed.
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

// Returns a view into the caller's text, which must outlive it.
std::string_view Trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// A configuration's lines as DOSBox 0.74 reads them: each trimmed; empty
// ones and those that begin with "#" or "%" passed over; "[name]" a section
// (what follows "]" passed over), where a name DOSBox does not know leaves
// the section before it in force; every other line its section's.
struct Line {
  // Counted from 1 with blank and comment lines included, so that it matches what the user's
  // editor shows.
  int number = 0;
  enum class Kind { kSection, kInSection } kind = Kind::kInSection;
  std::string text;
  std::string section;  // kSection: the name given; otherwise the section in force
  bool known = true;    // kSection: a section of DOSBox's
  std::string before;   // kSection: the section in force before it ("" none)
};

// Example: "[sdl]", "output=surface", "[foo]", "x=1" gives a known section, a line of sdl, an
// unknown section whose before is "sdl", and a line that still belongs to sdl.
std::vector<Line> ReadLines(std::string_view conf) {
  std::vector<Line> lines;
  std::string current;
  int number = 0;
  while (!conf.empty()) {
    const std::size_t end = conf.find('\n');
    const std::string_view raw = conf.substr(0, end);
    // The last line may lack a newline. Without this case npos + 1 would wrap to 0, nothing would
    // be removed and the loop would never end.
    conf.remove_prefix(end == std::string_view::npos ? conf.size() : end + 1);
    ++number;
    const std::string_view text = Trim(raw);
    if (text.empty() || text.front() == '#' || text.front() == '%') continue;
    Line line;
    line.number = number;
    line.text = std::string(text);
    if (text.front() == '[') {
      const std::size_t close = text.find(']');
      // A "[" without its "]" yields no line at all and leaves the section in force as it was.
      if (close == std::string_view::npos) continue;
      line.kind = Line::Kind::kSection;
      line.section = Lower(text.substr(1, close - 1));
      line.known = FindSection(line.section) != nullptr;
      // Taken before current changes, so it names the section that an unknown header leaves in
      // force.
      line.before = current;
      if (line.known) current = line.section;
    } else {
      line.section = current;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// Makes a user's text fit to stand in a one-line note: cut after about max bytes, with control
// characters in caret form. A tab (0x09) becomes ^I, since 0x09 ^ 0x40 is 0x49, and 0x7F becomes
// ^?.
std::string Quoted(std::string_view text, std::size_t max = 40) {
  std::string shown;
  for (unsigned char c : text) {
    if (shown.size() >= max) {
      shown += "...";
      break;
    }
    // A control character of the user's would start a line of its own.
    if (c < 0x20 || c == 0x7F)
      shown += '^', shown += static_cast<char>(c ^ 0x40);
    else
      shown += static_cast<char>(c);
  }
  return shown;
}

}  // namespace

// An XDG_CONFIG_HOME that is empty or relative counts as unset and HOME is tried by the same rule.
// With neither usable there is no such file.
std::optional<fs::path> UserSettingsFile(const HostEnv& env) {
  if (const std::optional<std::string> config = env("XDG_CONFIG_HOME");
      config && !config->empty() && config->front() == '/')
    return fs::path(*config) / "kov" / "dosbox.conf";
  if (const std::optional<std::string> home = env("HOME");
      home && !home->empty() && home->front() == '/')
    return fs::path(*home) / ".config" / "kov" / "dosbox.conf";
  return std::nullopt;
}

// The user's general file comes first, the one in the game's folder second. A file that does not
// exist is left out, while one that exists but cannot be used stays in the list with its problem
// set and given unset.
std::vector<UserFile> FindUserFiles(const HostEnv& env, const fs::path& gameDir) {
  std::vector<fs::path> paths;
  if (std::optional<fs::path> mine = UserSettingsFile(env)) paths.push_back(*mine);
  if (!gameDir.empty()) {
    std::error_code ec;
    paths.push_back(fs::absolute(gameDir, ec) / kGameSettingsName);
  }
  std::vector<UserFile> files;
  for (const fs::path& path : paths) {
    struct stat st {};
    // lstat looks at the link itself, so a dangling link gets past this line and is reported
    // below. Other errors also go on, to be worded from open's errno.
    if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) continue;  // not there: no error
    UserFile file;
    file.path = path;
    // Never blocked by a pipe in the file's place.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      // lstat has already found an entry at this path, so ENOENT from open points to a link whose
      // target is missing.
      file.problem = errno == ENOENT ? "is a link to nothing"
                                     : std::string("cannot be read: ") + std::strerror(errno);
    } else if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      file.problem = S_ISDIR(st.st_mode) ? "is a folder" : "is not a plain file";
    } else {
      std::string text(kCheckedBytes, '\0');
      std::size_t got = 0;
      // One read may return less than was asked for, so it repeats until the end of the file, a
      // full buffer or an error. An interrupted read is tried again.
      for (;;) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          file.problem = std::string("cannot be read: ") + std::strerror(errno);
          break;
        }
        got += static_cast<std::size_t>(n);
        if (n == 0 || got == text.size()) break;
      }
      text.resize(got);
      file.text = std::move(text);
      file.given = file.problem.empty();
    }
    if (fd >= 0) ::close(fd);
    files.push_back(std::move(file));
  }
  return files;
}

// Lists the section and key of each setting in conf, with the variable it depends on, if any, in
// by. For example, "serial1=..." is seven characters long, and its last one makes DOS_COM1.
std::vector<OwnedKey> OwnedKeys(std::string_view conf) {
  std::vector<OwnedKey> owned;
  for (const Line& line : ReadLines(conf)) {
    if (line.kind != Line::Kind::kInSection || line.section == "autoexec") continue;
    const std::size_t eq = line.text.find('=');
    if (eq == std::string::npos) continue;
    OwnedKey key{line.section, Lower(Trim(std::string_view(line.text).substr(0, eq))), ""};
    if (key.key.starts_with("serial") && key.key.size() == 7)
      key.by = "DOS_COM" + key.key.substr(6);
    else if (key.key == "ipx")
      key.by = "DOS_IPX";
    owned.push_back(std::move(key));
  }
  return owned;
}

// Gives notes in file order, at most one for each line, and an empty list when there is nothing to
// say.
std::vector<std::string> CheckUserFile(const UserFile& file, const std::vector<OwnedKey>& owned) {
  std::vector<std::string> notes;
  const auto note = [&](const Line& line, const std::string& what) {
    notes.push_back("line " + std::to_string(line.number) + ": " + what);
  };
  // The lines of [autoexec] share a single note, placed at the first of them.
  bool autoexecNoted = false;
  for (const Line& line : ReadLines(file.text)) {
    if (line.kind == Line::Kind::kSection) {
      if (line.known) continue;
      note(line, "[" + Quoted(line.section) + "] is no section of DOSBox 0.74: " +
                     (line.before.empty() ? "DOSBox passes over the lines after it"
                                          : "the lines after it count as [" + line.before + "]'s"));
      continue;
    }
    if (line.section.empty()) {
      note(line, "\"" + Quoted(line.text) + "\" stands in no section: DOSBox passes it over");
      continue;
    }
    if (line.section == "autoexec") {
      if (!autoexecNoted)
        note(line, "[autoexec] is the suite's, which starts the program: these lines do not run");
      autoexecNoted = true;
      continue;
    }
    const std::size_t eq = line.text.find('=');
    if (eq == std::string::npos) {
      note(line, "\"" + Quoted(line.text) + "\" is no setting (no \"=\"): DOSBox passes it over");
      continue;
    }
    const std::string key = Lower(Trim(std::string_view(line.text).substr(0, eq)));
    // Not null here: ReadLines puts only known names in force, and the empty section was dealt
    // with above.
    const Section* section = FindSection(line.section);
    const bool known = std::any_of(section->keys.begin(), section->keys.end(),
                                   [&](const char* k) { return key == k; });
    if (!known) {
      note(line, Quoted(key) + " is no setting of [" + line.section +
                     "] in DOSBox 0.74: DOSBox passes it over");
      continue;
    }
    // An empty by means that the suite sets the key regardless of a variable, so the note then
    // names no condition.
    for (const OwnedKey& o : owned) {
      if (o.section == line.section && o.key == key) {
        note(line, key + " is the suite's" + (o.by.empty() ? "" : " while " + o.by + " is set") +
                       ": this line does not count");
        break;
      }
    }
  }
  return notes;
}

std::string ShellLine(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& w : words) {
    if (!line.empty()) line += ' ';
    // An empty word is not plain: it has to appear as '' or the shell would lose that argument.
    const bool plain = !w.empty() && std::all_of(w.begin(), w.end(), [](unsigned char c) {
      return std::isalnum(c) || std::strchr("/._-+,:=@%", c) != nullptr;
    });
    if (plain) {
      line += w;
      continue;
    }
    line += '\'';
    // Inside single quotes a shell takes everything literally except the quote itself, so each one
    // closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    for (char c : w) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
    line += '\'';
  }
  return line;
}

}  // namespace platform::dosbox
