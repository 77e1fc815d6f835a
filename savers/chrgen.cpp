// Writes the savers' data files into a folder: the ten stroked fonts
// (.CHR) from their stroke tables and the nine display driver
// descriptions (.BGI), each under its DOS name.
//
//   chrgen FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "savers/bgi.h"
#include "savers/chr.h"
#include "savers/strokes.h"

namespace {

bool WriteWhole(const std::filesystem::path& path, const std::string& bytes) {
  const std::filesystem::path temp = path.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) return false;
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: chrgen FOLDER\n";
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  bool ok = !ec;
  for (const std::string& name : savers::FontNames())
    ok = WriteWhole(dir / (name + ".CHR"), savers::EncodeChr(savers::MakeFont(name))) && ok;
  for (const savers::DriverInfo& d : savers::ShippedDrivers())
    ok = WriteWhole(dir / (d.name + ".BGI"), savers::EncodeBgi(d)) && ok;
  if (!ok) {
    std::cerr << "chrgen: cannot write into " << dir << "\n";
    return 1;
  }
  return 0;
}
