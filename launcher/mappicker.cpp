// The map picker: lists the user maps of the current directory and takes
// the name of the map to play.
#include <cstdint>
#include <string>

#include "launcher/kov.h"
#include "launcher/steps.h"
#include "platform/dos/drives.h"
#include "platform/dos/files.h"
#include "textui/boxes.h"

namespace kov {

namespace {

// 19 rows of five names fill the box.
constexpr int kNamesPerRow = 5;
constexpr int kMaxListed = 95;

void TooManyFiles(Kov& k) {
  auto& crt = k.pf.Crt();
  textui::MessageBox(k.pf, 19, 10, 50, 18, "Too many files");
  WriteAt(k, 3, 4, "Select a file to use");
  WriteAt(k, 3, 5, "then use the Dos Prompt");
  WriteAt(k, 3, 6, "& Remove some of the");
  WriteAt(k, 3, 7, "*.MAP files");
  crt.Window(1, 1, 80, 25);
  crt.TextBackground(4);
  crt.TextColor(0);
}

}  // namespace

void ListMapFiles(Kov& k) {
  platform::FindState search;
  platform::SearchRec found;
  std::int16_t counter = 0;
  int rc = k.pf.Fs().FindFirst("*.MAP", platform::attr::kArchive, search, found);
  while (rc == 0) {
    ++counter;
    if (counter == kMaxListed + 1) {
      TooManyFiles(k);
      return;
    }
    if (counter > kNamesPerRow && counter % kNamesPerRow == 1)
      k.pf.Crt().GotoXY(3, 3 + counter / kNamesPerRow);
    k.pf.Crt().Write(found.name + " ");
    rc = k.pf.Fs().FindNext(search, found);
  }
}

void MapPicker(Kov& k) {
  auto& crt = k.pf.Crt();
  textui::FrameBox(k.pf, 1, 1, 80, 24, 14, 1, 4, " Select *.MAP ", " Type Name ");
  crt.TextBackground(4);
  crt.TextColor(0);
  crt.Window(2, 2, 79, 23);
  crt.TextBackground(4);
  crt.ClrScr();
  crt.GotoXY(3, 3);
  ListMapFiles(k);

  WriteAt(k, 3, 21, "- ");
  k.menu.map = k.pf.ReadLine();
  if (k.menu.map.empty()) return;

  {
    platform::TextFile probe(k.pf, k.menu.map);
    if (probe.TryReset() != 0) {
      textui::MessageBox(k.pf, 19, 10, 60, 16, "Cannot find *.MAP");
      WriteAt(k, 3, 4, "'" + k.menu.map + "' not found");
      WriteAt(k, 3, 5, "Press a Key...");
      crt.GotoXY(3, 6);
      k.pf.ReadKey();
      k.menu.map.clear();
      return;
    }
    probe.Close();
  }
  std::int64_t size = 0;
  {
    platform::ByteFile bytes(k.pf, k.menu.map);
    bytes.Reset();
    size = bytes.Size();
    bytes.Close();
  }
  textui::MessageBox(k.pf, 19, 10, 60, 16, "Found *.MAP");
  crt.GotoXY(3, 4);
  crt.WriteLn("File '" + k.menu.map + "' " + std::to_string(size) + " bytes");
  k.pf.ReadKey();

  WriteOptionFile(k, 3, {"-map " + k.menu.map});
  // A chosen map cancels a warp.
  WriteOptionFile(k, 5, {});
}

}  // namespace kov
