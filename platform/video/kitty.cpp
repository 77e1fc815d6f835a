/*
 * Turns palette-indexed pixels into terminal commands: Append maps them through the palette into
 * rgb_, deflates that, encodes the result in base64 and cuts it into pieces. The pixel buffer and
 * the zlib stream with its output belong to the object and are overwritten by each frame.
 */
#include "platform/video/kitty.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>

namespace platform {

namespace {

// The protocol's largest piece of payload in one command.
constexpr std::size_t kChunk = 4096;
constexpr int kRgbBytes = kVgaWidth * kVgaHeight * 3;

void AppendBase64(const char* in, std::size_t n, std::string& out) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const auto* p = reinterpret_cast<const unsigned char*>(in);
  const std::size_t at = out.size();
  // Room for all the digits at once, four for each started group of three bytes: n = 4 gives 8, n
  // = 0 none.
  out.resize(at + (n + 2) / 3 * 4);
  char* o = out.data() + at;
  std::size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    const std::uint32_t v = (std::uint32_t{p[i]} << 16) | (std::uint32_t{p[i + 1]} << 8) | p[i + 2];
    *o++ = kDigits[v >> 18];
    *o++ = kDigits[(v >> 12) & 63];
    *o++ = kDigits[(v >> 6) & 63];
    *o++ = kDigits[v & 63];
  }
  // One byte left gives two digits and two '=', two bytes give three digits and one: a lone 0xFF
  // ends as /w==.
  if (i < n) {
    const std::uint32_t v =
        (std::uint32_t{p[i]} << 16) | (i + 1 < n ? std::uint32_t{p[i + 1]} << 8 : 0u);
    *o++ = kDigits[v >> 18];
    *o++ = kDigits[(v >> 12) & 63];
    *o++ = i + 1 < n ? kDigits[(v >> 6) & 63] : '=';
    *o++ = '=';
  }
}

}  // namespace

// One zlib stream, reset for each frame.
struct KittyPicture::Deflater {
  // zlib's state points back to this struct, so it must stay at its address once initialised.
  z_stream z{};
  bool ok = false;
  std::string out;
  Deflater() {
    // The fastest level: a frame must be ready well inside a retrace.
    ok = deflateInit(&z, 1) == Z_OK;
    // Enough for the worst case of one frame, so a single deflate call with Z_FINISH can reach the
    // end of the stream.
    if (ok) out.resize(deflateBound(&z, kRgbBytes));
  }
  ~Deflater() {
    if (ok) deflateEnd(&z);
  }
  // The zlib stream of the bytes into out; false when zlib failed.
  bool Deflate(const std::string& in) {
    if (!ok || deflateReset(&z) != Z_OK) return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) return false;
    return true;
  }
  std::size_t Size() const { return out.size() - z.avail_out; }
};

KittyPicture::KittyPicture(int cols, int rows)
    : cols_(std::max(cols, 1)), rows_(std::max(rows, 1)), deflater_(std::make_unique<Deflater>()) {
  rgb_.resize(kRgbBytes);
}

KittyPicture::~KittyPicture() = default;

void KittyPicture::Append(const VgaFrame& frame, const VgaPalette& palette, std::string& out) {
  std::uint8_t lut[256][3];
  // Six-bit registers stretched to eight bits, rounded down: 63 gives 255, 32 gives 129.
  for (std::size_t i = 0; i < 256; ++i)
    for (std::size_t k = 0; k < 3; ++k)
      lut[i][k] = static_cast<std::uint8_t>((palette[i * 3 + k] & 0x3F) * 255 / 63);
  auto* rgb = reinterpret_cast<std::uint8_t*>(rgb_.data());
  for (std::size_t p = 0; p < kVgaFrameBytes; ++p) {
    const std::uint8_t* c = lut[frame[p]];
    rgb[0] = c[0];
    rgb[1] = c[1];
    rgb[2] = c[2];
    rgb += 3;
  }
  std::string payload;
  std::string keys = "a=T,f=24,s=320,v=200,i=" + std::to_string(kImageId) +
                     ",p=1,c=" + std::to_string(cols_) + ",r=" + std::to_string(rows_) + ",C=1,q=2";
  // The o=z key goes only with deflated data; when zlib fails, the raw pixels are sent without it.
  if (deflater_->Deflate(rgb_)) {
    keys += ",o=z";
    payload.reserve(deflater_->Size() * 4 / 3 + 4);
    AppendBase64(deflater_->out.data(), deflater_->Size(), payload);
  } else {
    payload.reserve(rgb_.size() * 4 / 3 + 4);
    AppendBase64(rgb_.data(), rgb_.size(), payload);
  }
  // A piece is a multiple of four characters, so no base64 group is split: 10000 would go as 4096,
  // 4096 and 1808.
  for (std::size_t at = 0; at < payload.size(); at += kChunk) {
    const bool more = at + kChunk < payload.size();
    out += "\x1b_G";
    if (at == 0) out += keys + ",";
    out += more ? "m=1;" : "m=0;";
    out.append(payload, at, kChunk);
    out += "\x1b\\";
  }
}

std::string KittyPicture::Delete() {
  return "\x1b_Ga=d,d=I,i=" + std::to_string(kImageId) + ",q=2\x1b\\";
}

}  // namespace platform
