// uninstall: removes an installation of the suite.
#include "platform/term/terminal.h"
#include "uninstaller/uninstall.h"

int main(int argc, char** argv) {
  return platform::RunOnTerminal(argc, argv, uninstall::Run);
}
