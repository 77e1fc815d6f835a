// DOS text files and files of bytes.
//
// The Try* calls give back 0 or a DOS error code and leave the decision to
// the program (the "{$I-}" style: existence is tested by opening). Every
// other call, and the plain Reset/Rewrite/Append, ends the program with the
// run-time error report when it fails.
//
// Text files: lines end in CR LF when written; a line read keeps at most 255
// characters and the rest of a longer line is skipped; LF alone also ends a
// line; Ctrl+Z (26) ends the text; reading past the end gives empty lines.
//
// Rewrite writes into a file of its own beside the target, which has no
// name while it is written (so none is ever left behind), and only Close
// puts it in the target's place, so a file is replaced whole. A rewrite that
// is never closed (its writer unwound by a run-time error, a Halt or any
// other exception) is dropped, and the old file stays as it was.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/beneath.h"

namespace platform {

class DosFs;

// What a file needs of the machine it is opened on: the drives, and the
// run-time error report that ends the program when a plain call fails.
class FileHost {
 public:
  virtual DosFs& Fs() = 0;
  [[noreturn]] virtual void RunError(int code) = 0;

 protected:
  ~FileHost() = default;
};

class TextFile {
 public:
  TextFile(FileHost& pf, std::string dosName);
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  int TryReset();    // open for reading
  int TryRewrite();  // create anew (replaces an existing file on Close)
  int TryAppend();   // open for writing at the end; the file must exist
  void Reset();
  void Rewrite();
  void Append();

  std::string ReadLn();  // past the end: ""
  bool Eof();
  void Write(std::string_view text);
  void WriteLn(std::string_view text = {});
  void Close();  // closing a file that is not open is a run-time error 103
  // As WriteLn and Close, with a failure given back as its DOS code instead
  // of ending the program (a failed write drops a rewrite, and the old
  // file stays).
  int TryWrite(std::string_view text);
  int TryWriteLn(std::string_view text = {});
  int TryClose();
  // Drops a rewrite unfinished: the old file stays as it was, and nothing
  // of the new one is left. Any other open file is just closed.
  void Discard();
  bool IsOpen() const { return f_ != nullptr; }
  const std::string& Name() const { return name_; }

 private:
  int Fill();
  // Closes the stream; a rewrite is put in its target's place when keep,
  // else dropped. 0, or a DOS code.
  int Finish(bool keep);
  [[noreturn]] void Fail(int code);

  FileHost& pf_;
  std::string name_;
  std::FILE* f_ = nullptr;
  enum class Mode { kClosed, kRead, kWrite } mode_ = Mode::kClosed;
  dos::Fd dir_;           // for a rewrite: the folder where Close puts the file
  std::string leaf_;      // and its name there
  std::string temp_;      // a named temporary in that folder (where unnamed files fail)
  bool unnamed_ = false;  // the rewrite's file has no name yet
  bool sawEof_ = false;
  std::string buf_;
  std::size_t pos_ = 0;
};

class ByteFile {
 public:
  ByteFile(FileHost& pf, std::string dosName);
  ~ByteFile();
  ByteFile(const ByteFile&) = delete;
  ByteFile& operator=(const ByteFile&) = delete;

  int TryReset();    // open an existing file for reading and writing
  int TryRewrite();  // create anew, empty
  void Reset();
  void Rewrite();

  std::int64_t Size();
  std::int64_t Position();
  void Seek(std::int64_t pos);
  // Reads up to n bytes; returns how many were read.
  std::size_t BlockRead(void* data, std::size_t n);
  void BlockWrite(const void* data, std::size_t n);
  // Writes up to n bytes without ending the program: gives how many were
  // written, fewer when the disk fills up or refuses (*error then holds the
  // DOS code, else 0).
  std::size_t TryBlockWrite(const void* data, std::size_t n, int* error = nullptr);
  void Close();
  bool IsOpen() const { return f_ != nullptr; }

 private:
  [[noreturn]] void Fail(int code);

  FileHost& pf_;
  std::string name_;
  std::FILE* f_ = nullptr;
};

}  // namespace platform
