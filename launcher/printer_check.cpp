// The printer check of "/$Byqqy" and "/$XqPux": two test lines to LPT1,
// then the full help page to the printer, or into "pchk.vox" when the
// printer is not ready.
#include <string>
#include <vector>

#include "launcher/kov.h"
#include "platform/dos/errors.h"
#include "textui/boxes.h"

namespace kov {

namespace {

using platform::Halt;

// The screen's line for a device error that makes the printer not ready;
// nullptr for every other state, which counts as ready.
const char* NotReadyLine(int state) {
  switch (state) {
    case platform::err::kDriveNotReady:
      return "Drive Not Ready";
    case platform::err::kPrinterOutOfPaper:
      return "Printer Out Of Paper";
    case platform::err::kDeviceWriteFault:
      return "Device Write Fault";
    case platform::err::kHardwareFailure:
      return "HardWare Failure!";
    default:
      return nullptr;
  }
}

// The test lines, written without stopping on an error: after the first
// error the rest is passed over, and that error is the state.
int SendTestLines(Kov& k) {
  auto& lpt = k.pf.Printer();
  int state = lpt.Write("KOV v2.0\r\n");
  if (state == 0) state = lpt.Write("Testing Printer\r\n");
  return state;
}

// The full page to the printer and the job ended; 0 or the first error.
int SendPage(Kov& k) {
  auto& lpt = k.pf.Printer();
  int state = 0;
  for (const std::string& line : FullHelpPage()) {
    state = lpt.Write(line + "\r\n");
    if (state != 0) break;
  }
  const int closed = lpt.Close();
  return state != 0 ? state : closed;
}

// The page into "pchk.vox", written whole: a file that cannot be written
// is reported and an older copy stays as it was.
void SaveCopy(Kov& k) {
  auto& crt = k.pf.Crt();
  crt.WriteLn("Cannot Print...");
  crt.WriteLn();
  crt.WriteLn("Saving to 'PCHK.VOX'");
  if (const int refused = WriteWholeTextFile(k, "pchk.vox", FullHelpPage()); refused != 0)
    crt.WriteLn(CannotWriteLine("PCHK.VOX", refused));
}

}  // namespace

void OpenPrinter(Kov& k) {
  k.pf.Printer();
}

void PrinterCheck(Kov& k) {
  auto& crt = k.pf.Crt();
  crt.TextColor(7);
  crt.TextBackground(0);
  crt.ClrScr();
  crt.WriteLn("Checking Printer...");
  const int state = SendTestLines(k);
  if (const char* line = NotReadyLine(state); line != nullptr) {
    crt.WriteLn(line);
    k.pf.Printer().Close();
    SaveCopy(k);
  } else {
    crt.WriteLn("Printing...");
    // A printer that fails in the middle of the page is named with its
    // error, and the page is saved instead, so that nothing is lost.
    if (const int failed = SendPage(k); failed != 0) {
      crt.WriteLn("Printer Error " + std::to_string(failed) + ", " +
                  std::string(platform::ErrorText(failed)));
      SaveCopy(k);
    }
  }
  crt.WriteLn("Complete...");
}

void PrinterCheckSwitch(Kov& k) {
  PrinterCheck(k);
  Halt(0);
}

// The printer check and the password display, then the ordinary start-up.
// The password gate is passed over only where the installation allows it
// (the gate itself decides).
void XqPuxSwitch(Kov& k) {
  auto& crt = k.pf.Crt();
  crt.TextColor(7);
  crt.TextBackground(0);
  crt.ClrScr();
  crt.TextBackground(4);
  crt.Write(std::string(80, ' '));
  textui::PutText(k.pf, 32, 1, 0, 4, "KOV v2.0 StartUp");
  crt.WriteLn();
  crt.TextColor(7);
  crt.TextBackground(0);
  crt.GotoXY(1, 3);
  PrinterCheck(k);
  crt.WriteLn("Press a Key...");
  k.pf.ReadKey();
  crt.ClrScr();
  ShowPasswordScreen(k);
  crt.WriteLn("Press a Key...");
  k.pf.ReadKey();
  crt.ClrScr();
  k.skipPassword = true;
}

}  // namespace kov
