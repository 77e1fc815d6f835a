// rulan: the installer core (started by install).
#include "installer/rulan.h"
#include "platform/term/terminal.h"

int main(int argc, char** argv) {
  return platform::RunOnTerminal(argc, argv, rulan::Run);
}
