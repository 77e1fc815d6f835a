// readme: the read-me viewer.
#include "platform/term/terminal.h"
#include "readme/readme.h"

int main(int argc, char** argv) {
  return platform::RunOnTerminal(argc, argv, readme::Run);
}
