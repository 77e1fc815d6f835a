// kov: the game launcher.
#include "launcher/kov.h"
#include "platform/term/terminal.h"

int main(int argc, char** argv) {
  return platform::RunOnTerminal(argc, argv, kov::Run);
}
