// logo: the logo viewer.
#include "logo/logo.h"
#include "platform/term/terminal.h"

int main(int argc, char** argv) {
  return platform::RunOnTerminal(argc, argv, logo::Run);
}
