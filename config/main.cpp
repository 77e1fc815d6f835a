// instkov: chooses the launcher's screen font and screen saver.
#include "config/instkov.h"
#include "platform/term/terminal.h"

int main(int argc, char** argv) {
  return platform::RunOnTerminal(argc, argv, instkov::Run);
}
