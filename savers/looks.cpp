// The six looks: what each saver draws in a frame.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "savers/saver.h"

namespace savers {

namespace {

constexpr int kSub = 16;  // motes move in sixteenths of a dot

struct LookInfo {
  SaverId id;
  const char* name;
  const char* title;
  const char* font;
};

constexpr LookInfo kLooks[] = {
    {SaverId::kSs1, "SS1", "Starfield", "TRIP.CHR"},
    {SaverId::kSs2, "SS2", "Rain", "GOTH.CHR"},
    {SaverId::kSs3, "SS3", "Bounce", "SANS.CHR"},
    {SaverId::kSs4, "SS4", "Plasma", "SCRI.CHR"},
    {SaverId::kSs5, "SS5", "Clock", "BOLD.CHR"},
    {SaverId::kNewYear, "NEWYEAR", "Fireworks", "EURO.CHR"},
};

const LookInfo& Info(SaverId id) {
  for (const LookInfo& l : kLooks) {
    if (l.id == id) return l;
  }
  // An id without a row falls back to the first look, so the reference is valid for whatever id
  // comes in.
  return kLooks[0];
}

int W(const SaverRun& r) {
  return r.canvas.Width();
}
int H(const SaverRun& r) {
  return r.canvas.Height();
}

// Big letters in the middle of the canvas, as high as fits; outlined in
// black when they stand over a busy picture.
void CentredText(SaverRun& r, std::string_view text, int maxHeight, int y, std::uint8_t colour,
                 bool outline = false) {
  // Two dots less than the width leave room at the sides for the outline's shifted copies.
  const int h = FitHeight(r, text, W(r) - 2, maxHeight);
  const int x = (W(r) - BigTextWidth(r, text, h)) / 2;
  if (outline && r.font) {
    // Four black copies, each one dot off, make the outline. They must come before the coloured
    // text, which would otherwise be partly covered.
    for (const auto& [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}})
      BigText(r, text, x + dx, y + dy, h, 0);
  }
  BigText(r, text, x, y, h, colour);
}

// ---- SS1: stars streaming out of the middle, the suite's name over them ----

void NewStar(SaverRun& r, Mote& s, bool anywhere) {
  s.x = r.pf.Random(2001) - 1000;
  s.y = r.pf.Random(2001) - 1000;
  // At the start the stars are spread over the whole depth, so the first frame is already full; a
  // replacement comes in at the far end.
  s.z = anywhere ? r.pf.Random(1000) + 1 : 1000;
}

void StartStars(SaverRun& r) {
  r.motes.resize(80);
  for (Mote& s : r.motes) NewStar(r, s, true);
}

void DrawStars(SaverRun& r) {
  const int cx = W(r) / 2, cy = H(r) / 2;
  for (Mote& s : r.motes) {
    s.z -= 15;
    // Perspective: the offset from the middle grows as z shrinks. With cx = 160 and s.x = 500, x
    // is 200 at z = 1000, 240 at z = 500, and 320 at z = 250, which is off a canvas 320 wide.
    // Testing z first avoids dividing by zero.
    const int x = s.z > 0 ? cx + s.x * cx / 2 / s.z : -1;
    const int y = s.z > 0 ? cy + s.y * cy / 2 / s.z : -1;
    if (s.z <= 0 || x < 0 || y < 0 || x >= W(r) || y >= H(r)) {
      NewStar(r, s, false);
      continue;
    }
    // Nearer stars are brighter: dark grey beyond 600, light grey beyond 300, white from there on.
    r.canvas.Plot(x, y, static_cast<std::uint8_t>(s.z > 600 ? 8 : s.z > 300 ? 7 : 15));
  }
  // Runs through the bright colours 9 to 14, 30 frames each, and is back at 9 on frame 180.
  const std::uint8_t colour = static_cast<std::uint8_t>(9 + (r.frame / 30) % 6);
  CentredText(r, "KOV", H(r) * 2 / 5, H(r) * 3 / 10, colour);
}

// ---- SS2: green rain behind red letters ------------------------------------------

void NewDrop(SaverRun& r, Mote& d, bool anywhere) {
  // Replacement drops start at a random height above the canvas, so that they come in one by one
  // and not as a row.
  d.y = (anywhere ? r.pf.Random(H(r)) : -r.pf.Random(H(r))) * kSub;
  // The random part is added to a base of a quarter dot a frame.
  d.vy = kSub / 4 + r.pf.Random(kSub);
  d.life = 3 + r.pf.Random(H(r) / 3 + 1);  // the trail's length
}

void StartRain(SaverRun& r) {
  // One drop for each column. Drops are reused in place, so the column set here stays with the
  // drop.
  r.motes.resize(static_cast<std::size_t>(W(r)));
  for (std::size_t i = 0; i < r.motes.size(); ++i) {
    r.motes[i].x = static_cast<int>(i);
    NewDrop(r, r.motes[i], true);
  }
}

void DrawRain(SaverRun& r) {
  for (Mote& d : r.motes) {
    d.y += d.vy;
    const int head = d.y / kSub;
    // A drop is reused only when its tail has left too: on 50 rows, a head at 60 with a trail of 9
    // gives 51.
    if (head - d.life > H(r)) NewDrop(r, d, false);
    for (int k = 0; k <= d.life; ++k) {
      const std::uint8_t colour = k == 0 ? 15 : k < 3 ? 10 : 2;
      r.canvas.Plot(d.x, head - k, colour);
    }
  }
  CentredText(r, "DUKE 3D", H(r) / 3, H(r) / 3, 12, /*outline=*/true);
}

// ---- SS3: the name bouncing off the edges, a new colour at each bounce -------

constexpr std::string_view kBounceText = "KOV V2.0";

void StartBounce(SaverRun& r) {
  r.logo = Mote{};
  r.logo.x = r.pf.Random(W(r) / 2) * kSub;
  r.logo.y = r.pf.Random(H(r) / 2) * kSub;
  // The speed grows with the canvas so that a crossing takes about as many frames at any size: one
  // dot a frame at width 80, four at width 320.
  r.logo.vx = kSub * W(r) / 80;
  r.logo.vy = kSub * H(r) / 50;
  r.logo.colour = 9 + r.pf.Random(7);
}

void DrawBounce(SaverRun& r) {
  const int h = FitHeight(r, kBounceText, W(r) * 2 / 3, H(r) / 4);
  const int w = BigTextWidth(r, kBounceText, h);
  Mote& m = r.logo;
  m.x += m.vx;
  m.y += m.vy;
  bool bounced = false;
  // The furthest place for the top-left corner, in sixteenths like m.x. A text larger than the
  // canvas gives 0, which keeps the range for clamp valid.
  const int maxX = std::max(0, W(r) - w - 1) * kSub, maxY = std::max(0, H(r) - h - 1) * kSub;
  if (m.x <= 0 || m.x >= maxX) {
    // Put back on the edge before turning, so that the next step leads inwards; a logo left
    // outside could turn again on the next frame and stick there.
    m.x = std::clamp(m.x, 0, maxX);
    m.vx = -m.vx;
    bounced = true;
  }
  if (m.y <= 0 || m.y >= maxY) {
    m.y = std::clamp(m.y, 0, maxY);
    m.vy = -m.vy;
    bounced = true;
  }
  // Steps 1 to 5 places round the seven colours 9 to 15 for a random number of 0 to 4, so the
  // colour does change. From 14 with a 3: (5 + 1 + 3) % 7 = 2, which is colour 11.
  if (bounced) m.colour = 9 + (m.colour - 9 + 1 + r.pf.Random(5)) % 7;
  BigText(r, kBounceText, m.x / kSub, m.y / kSub, h, static_cast<std::uint8_t>(m.colour));
}

// ---- SS4: a slow plasma with a word drifting across ---------------------------

constexpr std::array<std::uint8_t, 12> kPlasma = {1, 9, 11, 3, 2, 10, 14, 6, 4, 12, 13, 5};

void DrawPlasma(SaverRun& r) {
  const double t = r.frame * 0.15;
  // The waves across and down once a frame; only the slanted one per dot.
  std::vector<double> across(static_cast<std::size_t>(W(r)));
  // Dots are scaled to an 80x25 grid before the waves are taken, so the pattern has the same shape
  // at every canvas size.
  for (int x = 0; x < W(r); ++x)
    across[static_cast<std::size_t>(x)] = std::sin(x * 80.0 / W(r) / 7.0 + t);
  for (int y = 0; y < H(r); ++y) {
    const double fy = y * 25.0 / H(r);
    const double down = std::sin(fy / 3.0 - t * 0.8);
    for (int x = 0; x < W(r); ++x) {
      const double fx = x * 80.0 / W(r);
      const double v = across[static_cast<std::size_t>(x)] + down +
                       std::sin((fx + 2 * fy) / 11.0 + t * 0.6);  // -3 .. 3
      // Maps -3..3 onto the twelve colours: v = 0 gives index 6. The very top, v = 3, gives 12,
      // and the remainder brings it back to 0.
      const int i = static_cast<int>((v + 3.0) / 6.0 * kPlasma.size()) % kPlasma.size();
      r.canvas.Plot(x, y, kPlasma[static_cast<std::size_t>(i)]);
    }
  }
  const std::string_view text = "RELAX";
  const int h = FitHeight(r, text, W(r) * 3 / 4, H(r) * 2 / 5);
  const int w = BigTextWidth(r, text, h);
  // The way across is the canvas plus the text, so the word starts just off the right edge and
  // goes almost wholly off the left one. At W = 80 and w = 40, x runs from 80 down to -39 and
  // starts over.
  const int span = W(r) + w;
  const int x = W(r) - (r.frame * W(r) / 80) % span;
  // A black copy one dot right and down serves as a shadow, and is drawn first so that the white
  // letters lie on top.
  BigText(r, text, x + 1, (H(r) - h) / 2 + 1, h, 0);
  BigText(r, text, x, (H(r) - h) / 2, h, 15);
}

// ---- SS5: the time in big digits, moving on now and then -----------------------

std::string TwoDigits(int n) {
  // Keeps the last two digits only, with a leading zero: 7 gives "07".
  return std::string(1, static_cast<char>('0' + n / 10 % 10)) + static_cast<char>('0' + n % 10);
}

void StartClock(SaverRun& r) {
  r.logo = Mote{};
  r.logo.x = r.pf.Random(W(r) / 2) * kSub;
  r.logo.y = r.pf.Random(H(r) / 2) * kSub;
  r.logo.vx = kSub / 2;
  r.logo.vy = kSub / 4;
}

void DrawClock(SaverRun& r) {
  const platform::DateTime now = r.pf.Now();
  // The colon blinks every half second.
  const std::string text =
      TwoDigits(now.hour) + (r.frame / 8 % 2 == 0 ? ":" : " ") + TwoDigits(now.minute);
  const int h = FitHeight(r, text, W(r) / 2, H(r) / 3);
  // Measured on a fixed text, so that at a given height the turning edge and the row of seconds do
  // not jump as the digits change and the colon blinks.
  const int w = BigTextWidth(r, "00:00", h);
  // The time drifts slowly about the screen, turning at its edges.
  Mote& m = r.logo;
  m.x += m.vx;
  m.y += m.vy;
  // The 3 leaves room for the seconds: at the lowest y their row, y + h + 2, is the last row of
  // the canvas.
  const int maxX = std::max(0, W(r) - w - 1) * kSub, maxY = std::max(0, H(r) - h - 3) * kSub;
  if (m.x <= 0 || m.x >= maxX) {
    m.x = std::clamp(m.x, 0, maxX);
    m.vx = -m.vx;
  }
  if (m.y <= 0 || m.y >= maxY) {
    m.y = std::clamp(m.y, 0, maxY);
    m.vy = -m.vy;
  }
  const int x = m.x / kSub, y = m.y / kSub;
  BigText(r, text, x, y, h, 11);
  // The seconds as a row of dots under the digits.
  const int dots = now.second * w / 60;
  // Every second dot is set. At second 30 and w = 100 the row reaches dot 50; at second 0 it is a
  // single dot.
  for (int i = 0; i <= dots; i += 2) r.canvas.Plot(x + i, y + h + 2, 3);
}

// ---- NEWYEAR: rockets bursting under the year --------------------------------------

void Launch(SaverRun& r) {
  Mote rocket;
  // Rockets start within the middle three quarters of the width, so that most of a burst stays in
  // view.
  rocket.x = (W(r) / 8 + r.pf.Random(W(r) * 3 / 4)) * kSub;
  rocket.y = (H(r) - 1) * kSub;
  rocket.vx = r.pf.Random(kSub / 2 + 1) - kSub / 4;
  rocket.vy = -(kSub * H(r) / 25 + r.pf.Random(kSub * H(r) / 50 + 1));  // rises to about half way
  rocket.colour = 9 + r.pf.Random(7);
  // The sign of life tells the motes apart: below 0 a rising rocket, above 0 a spark with that
  // many frames left, 0 one to be removed at the end of the frame.
  rocket.life = -1;  // rising
  r.motes.push_back(rocket);
}

void Burst(SaverRun& r, const Mote& rocket) {
  constexpr int kSparks = 20;
  for (int i = 0; i < kSparks; ++i) {
    // The sparks leave in a full circle, 18 degrees apart.
    const double a = 2 * M_PI * i / kSparks;
    const double speed = kSub * (0.4 + r.pf.Random(50) / 100.0) * W(r) / 80;
    Mote s;
    s.x = rocket.x;
    s.y = rocket.y;
    s.vx = static_cast<int>(std::lround(std::cos(a) * speed));
    // The factor fits the circle to the shape of the dots: 0.625 on 80x25, where they are tall,
    // and 1.25 on 80x50 or 320x200.
    s.vy = static_cast<int>(std::lround(std::sin(a) * speed * H(r) / W(r) * 2));
    s.colour = rocket.colour;
    s.life = 14 + r.pf.Random(8);
    r.motes.push_back(s);
  }
}

void StartFireworks(SaverRun& r) {
  // Taken once and kept, so that the year on show does not move on when midnight passes while the
  // saver runs.
  r.year = CelebratedYear(r.pf.Now());
  r.motes.clear();
}

// "00:00:02 to midnight" on the last day of the year, "The new year has
// begun!" once it has; nothing on other days.
std::string CountDown(const platform::DateTime& now, int year) {
  if (now.year == year && now.month == 1 && now.day == 1) return "The new year has begun!";
  if (now.year + 1 != year || now.month != 12 || now.day != 31) return {};
  // Seconds to the end of the day: at 23:59:58 it is 86400 - 86398 = 2. It does not reach 0, as
  // the date has changed by then.
  const int left = 24 * 3600 - ((now.hour * 60 + now.minute) * 60 + now.second);
  return TwoDigits(left / 3600) + ":" + TwoDigits(left / 60 % 60) + ":" + TwoDigits(left % 60) +
         " to midnight";
}

void DrawFireworks(SaverRun& r) {
  const platform::DateTime now = r.pf.Now();
  // Once the year has come, the rockets go up three times as often.
  const int every = now.year == r.year ? 4 : 12;
  // The limit holds back new rockets only; those already up still burst, so the count can go past
  // 300.
  if (r.frame % every == 0 && r.motes.size() < 300) Launch(r);
  // At least 1, since on a low canvas the division could give 0 and the rockets would not slow
  // down and burst.
  const int gravity = std::max(1, H(r) / 25);
  // Bursts wait until the loop is over: Burst adds to r.motes, which would invalidate the loop's
  // iterators.
  std::vector<Mote> bursting;
  for (Mote& m : r.motes) {
    m.x += m.vx;
    m.y += m.vy;
    // Sparks fall at half the rockets' pull.
    m.vy += m.life < 0 || r.frame % 2 == 0 ? gravity : 0;
    if (m.life < 0) {
      // The rocket has reached its top once its upward speed is used up. The copy keeps the place
      // and colour for Burst, and the original is marked for removal.
      if (m.vy >= 0) {
        bursting.push_back(m);
        m.life = 0;
        continue;
      }
      r.canvas.Plot(m.x / kSub, m.y / kSub, 7);
    } else if (m.life > 0) {
      --m.life;
      // In its last frames a spark takes the dark form of its colour, 8 lower: 12 becomes 4.
      // Rocket colours start at 9, so this does not reach black.
      const int colour = m.life < 5 ? m.colour - 8 : m.colour;
      r.canvas.Plot(m.x / kSub, m.y / kSub, static_cast<std::uint8_t>(colour));
    }
  }
  std::erase_if(r.motes, [](const Mote& m) { return m.life == 0; });
  for (const Mote& rocket : bursting) Burst(r, rocket);
  CentredText(r, std::to_string(r.year), H(r) * 2 / 5, H(r) / 10, 14);
  const std::string wish = "Happy New Year!";
  // Centred by cells: the 15 characters start at column 34 and end at 48.
  r.canvas.Label(41 - static_cast<int>(wish.size()) / 2, 16, wish, 0x0F);
  const std::string count = CountDown(now, r.year);
  // On other days the text is empty, and Label then writes nothing.
  r.canvas.Label(41 - static_cast<int>(count.size()) / 2, 18, count, 0x0E);
}

}  // namespace

std::string_view SaverName(SaverId id) {
  return Info(id).name;
}
std::string_view SaverTitle(SaverId id) {
  return Info(id).title;
}
std::string_view SaverFont(SaverId id) {
  return Info(id).font;
}

void StartLook(SaverRun& r) {
  // Comes before the start routines, which draw random numbers for their first positions.
  r.pf.Randomize();
  r.motes.clear();
  switch (r.id) {
    case SaverId::kSs1:
      StartStars(r);
      break;
    case SaverId::kSs2:
      StartRain(r);
      break;
    case SaverId::kSs3:
      StartBounce(r);
      break;
    case SaverId::kSs5:
      StartClock(r);
      break;
    case SaverId::kNewYear:
      StartFireworks(r);
      break;
    // The plasma needs no preparation: its picture follows from the frame number alone.
    default:
      break;
  }
}

// Apart from the plasma, each look moves its state one step and draws in the same call, so the
// speed depends on how often this is called. StartLook must have run for the same id, as it fills
// the motes, logo and year used here.
void DrawFrame(SaverRun& r) {
  switch (r.id) {
    case SaverId::kSs1:
      DrawStars(r);
      break;
    case SaverId::kSs2:
      DrawRain(r);
      break;
    case SaverId::kSs3:
      DrawBounce(r);
      break;
    case SaverId::kSs4:
      DrawPlasma(r);
      break;
    case SaverId::kSs5:
      DrawClock(r);
      break;
    case SaverId::kNewYear:
      DrawFireworks(r);
      break;
  }
}

}  // namespace savers
