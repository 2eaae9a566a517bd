// mkimages: draws the pictures the boot needs into a data root: the strap screen for each
// language and screen shape, the disc-error pictures for each language and the HOME button's ban
// icon, stored as texture palette files (PNG images); and the renderer's two boot textures, the
// distance fade's gradient and the vignette's mask, converted as textures load them. No console
// images exist, so these are images of our own: a line of text in a small built-in font, a ramp,
// a soft ring.
//
// With --badges, it draws instead the accomplishment panel's icons for every accomplishment its
// configuration defines (each definition a line of its own starting "(acc_"): a medal in a lane
// colour with a star, its gray form for one not yet earned, and the secret medal with a question
// mark, as the converted files the panel's textures read.
//
// With --story, it draws the story's pictures for every name its configuration gives (memo_art,
// prize_art, prize_art2, prize_art3, back_art, free_videos, bonus_media): a photo's thumbnail (a
// snapshot in a white border, its colour and initial from the name) and its large print, a
// prize's art (a gold ticket), a video's three stills (film frames) and a chapter's back art (a
// stage); and the album's lock icon, the one cell of a glyph sheet.
//
//   mkimages <data root>
//   mkimages <data root> --badges <accomplishments.dta>
//   mkimages <data root> --story <story.dta>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../common/DescriptionTool.h"
#include "mkbitmap/BitmapTool.h"

namespace {
// A 5 x 7 font: seven rows of five bits, the leftmost pixel the highest bit.
struct Glyph {
  char c;
  uint8_t rows[7];
};
const Glyph kFont[] = {
    {'A', {14, 17, 17, 31, 17, 17, 17}}, {'B', {30, 17, 17, 30, 17, 17, 30}}, {'C', {14, 17, 16, 16, 16, 17, 14}},
    {'D', {30, 17, 17, 17, 17, 17, 30}}, {'E', {31, 16, 16, 30, 16, 16, 31}}, {'F', {31, 16, 16, 30, 16, 16, 16}},
    {'G', {14, 17, 16, 23, 17, 17, 15}}, {'H', {17, 17, 17, 31, 17, 17, 17}}, {'I', {14, 4, 4, 4, 4, 4, 14}},
    {'J', {7, 2, 2, 2, 2, 18, 12}},      {'K', {17, 18, 20, 24, 20, 18, 17}}, {'L', {16, 16, 16, 16, 16, 16, 31}},
    {'M', {17, 27, 21, 21, 17, 17, 17}}, {'N', {17, 17, 25, 21, 19, 17, 17}}, {'O', {14, 17, 17, 17, 17, 17, 14}},
    {'P', {30, 17, 17, 30, 16, 16, 16}}, {'Q', {14, 17, 17, 17, 21, 18, 13}}, {'R', {30, 17, 17, 30, 20, 18, 17}},
    {'S', {15, 16, 16, 14, 1, 1, 30}},   {'T', {31, 4, 4, 4, 4, 4, 4}},       {'U', {17, 17, 17, 17, 17, 17, 14}},
    {'V', {17, 17, 17, 17, 17, 10, 4}},  {'W', {17, 17, 17, 21, 21, 21, 10}}, {'X', {17, 17, 10, 4, 10, 17, 17}},
    {'Y', {17, 17, 10, 4, 4, 4, 4}},     {'Z', {31, 1, 2, 4, 8, 16, 31}},     {'-', {0, 0, 0, 31, 0, 0, 0}},
    {'\'', {4, 4, 8, 0, 0, 0, 0}},       {'.', {0, 0, 0, 0, 0, 12, 12}},      {' ', {0, 0, 0, 0, 0, 0, 0}},
    {'?', {14, 17, 1, 2, 4, 0, 4}},
};

const Glyph* Find(char c) {
  for (const Glyph& g : kFont) {
    if (g.c == c) return &g;
  }
  return nullptr;
}

struct Image {
  int w, h;
  std::vector<uint8_t> rgba;
  Image(int width, int height) : w(width), h(height), rgba(size_t(width) * size_t(height) * 4, 0) {}
  void Put(int x, int y, const uint8_t c[4]) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    std::memcpy(&rgba[(size_t(y) * size_t(w) + size_t(x)) * 4], c, 4);
  }
  void Fill(const uint8_t c[4]) {
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) Put(x, y, c);
  }
};

// The text centred on row y, each font pixel sx by sy image pixels.
void Text(Image& img, const char* text, int y, int sx, int sy, const uint8_t c[4]) {
  int n = int(std::strlen(text));
  int x0 = (img.w - n * 6 * sx) / 2;
  for (int i = 0; i < n; i++) {
    const Glyph* g = Find(text[i]);
    if (!g) continue;
    for (int r = 0; r < 7; r++)
      for (int b = 0; b < 5; b++) {
        if (!(g->rows[r] >> (4 - b) & 1)) continue;
        for (int dy = 0; dy < sy; dy++)
          for (int dx = 0; dx < sx; dx++) img.Put(x0 + (i * 6 + b) * sx + dx, y + r * sy + dy, c);
      }
  }
}

// A palette file of one image.
bool Write(const std::string& root, const std::string& name, const Image& img) {
  RndBitmap b;
  BitmapFromRGBA(img.w, img.h, img.rgba.data(), b);
  std::string error;
  return WritePng(b, root + "/" + name, error);
}

// A texture's converted file, in the 32-bit layout: both are read channel by channel.
bool WriteTexture(const std::string& root, const std::string& name, const Image& img) {
  RndBitmap source, converted;
  BitmapFromRGBA(img.w, img.h, img.rgba.data(), source);
  std::string error;
  return ConvertBitmap(source, BitmapFormat::kRGBA8, false, converted, error) &&
         WriteConverted(converted, root + "/" + name, error);
}

const uint8_t kWhite[4] = {255, 255, 255, 255};
const uint8_t kNavy[4] = {10, 20, 60, 255};
const uint8_t kRed[4] = {220, 30, 30, 255};

// A screen of text: the frame is 640 x 480 either way; a wide screen stretches it, so its
// letters are drawn narrower.
Image Screen(const char* text, bool wide) {
  Image img(640, 480);
  img.Fill(kNavy);
  int sx = wide ? 2 : 3;
  // A long line is drawn smaller so that it fits.
  while (sx > 1 && int(std::strlen(text)) * 6 * sx > 600) sx--;
  Text(img, text, 226, sx, 4, kWhite);
  return img;
}

// A ring with a bar across it, on a clear background.
Image BanIcon() {
  const int s = 48;
  Image img(s, s);
  for (int y = 0; y < s; y++)
    for (int x = 0; x < s; x++) {
      float dx = x - s / 2 + 0.5f, dy = y - s / 2 + 0.5f, d2 = dx * dx + dy * dy;
      bool ring = d2 <= 23.0f * 23.0f && d2 >= 18.0f * 18.0f;
      bool bar = d2 < 18.0f * 18.0f && (dx + dy) * (dx + dy) < 2 * 4.0f * 4.0f;
      if (ring || bar) img.Put(x, y, kRed);
    }
  return img;
}
// The distance fade's gradient: a faded object keeps the green of its distance across the
// fade, 255 at its start (the left) to 0 at its end (the right).
Image Gradient() {
  Image img(64, 64);
  for (int y = 0; y < img.h; y++)
    for (int x = 0; x < img.w; x++) {
      uint8_t v = uint8_t(255 - 255 * x / (img.w - 1));
      const uint8_t c[4] = {v, v, v, 255};
      img.Put(x, y, c);
    }
  return img;
}

// The vignette's mask: its green darkens the screen, not at all in the middle, most in the
// corners, rising smoothly between.
Image Vignette() {
  Image img(128, 128);
  for (int y = 0; y < img.h; y++)
    for (int x = 0; x < img.w; x++) {
      float dx = (x + 0.5f) / (img.w / 2.0f) - 1.0f, dy = (y + 0.5f) / (img.h / 2.0f) - 1.0f;
      float t = std::clamp((std::sqrt(dx * dx + dy * dy) - 0.45f) / (1.4142f - 0.45f), 0.0f, 1.0f);
      uint8_t v = uint8_t(std::lround(255.0f * t * t * (3.0f - 2.0f * t)));
      const uint8_t c[4] = {v, v, v, 255};
      img.Put(x, y, c);
    }
  return img;
}
// The save banner's picture: the game's name on the menus' navy, a gold rule under it.
Image SaveBanner() {
  Image img(192, 64);
  img.Fill(kNavy);
  const uint8_t gold[4] = {240, 190, 40, 255};
  Text(img, "THE QUILLFOLK", 14, 2, 3, kWhite);
  for (int x = 16; x < 176; x++) {
    img.Put(x, 42, gold);
    img.Put(x, 43, gold);
  }
  Text(img, "SAVE DATA", 48, 1, 1, gold);
  return img;
}

// The save's icon, frame i of n: a note whose head turns a little each frame.
Image SaveIcon(int i, int n) {
  const int s = 48;
  Image img(s, s);
  img.Fill(kNavy);
  const uint8_t gold[4] = {240, 190, 40, 255};
  float a = 6.2831853f * float(i) / float(n);
  float cx = 20 + 4 * std::cos(a), cy = 32 + 2 * std::sin(a);
  for (int y = 0; y < s; y++)
    for (int x = 0; x < s; x++) {
      float dx = (x - cx) / 7.0f, dy = (y - cy) / 5.0f;
      bool head = dx * dx + dy * dy <= 1.0f;
      bool stem = x >= int(cx) + 5 && x <= int(cx) + 6 && y >= 8 && y <= int(cy);
      bool flag = y >= 8 && y <= 11 && x >= int(cx) + 5 && x <= int(cx) + 14;
      if (head || stem || flag) img.Put(x, y, gold);
    }
  return img;
}

// An accomplishment's medal, 64 x 64 on a clear background: a disc in one of the five lane
// colours (chosen by the name) inside a gold rim, a white star in its middle; gray, the same in
// grays, dimmed; secret, a dark violet disc with a question mark.
enum Badge { kBadgeEarned, kBadgeGray, kBadgeSecret };
Image Medal(const std::string& name, Badge kind) {
  static const uint8_t kLanes[5][3] = {{38, 204, 64}, {230, 38, 31}, {250, 209, 26}, {38, 102, 242}, {250, 128, 20}};
  unsigned h = 0;
  for (char c : name) h = h * 31 + unsigned(uint8_t(c));
  const uint8_t* lane = kLanes[h % 5];
  auto shade = [kind](int r, int g, int b, uint8_t out[4]) {
    if (kind == kBadgeGray) {
      int y = (r * 3 + g * 6 + b) / 10;
      r = g = b = 60 + y * 2 / 5;
    }
    out[0] = uint8_t(r);
    out[1] = uint8_t(g);
    out[2] = uint8_t(b);
    out[3] = 255;
  };
  const int s = 64;
  Image img(s, s);
  const float c = s / 2.0f;
  for (int y = 0; y < s; y++)
    for (int x = 0; x < s; x++) {
      float dx = x + 0.5f - c, dy = y + 0.5f - c, d = std::sqrt(dx * dx + dy * dy);
      if (d > 30.5f) continue;
      uint8_t px[4];
      if (d > 26.5f) {
        shade(kind == kBadgeSecret ? 120 : 240, kind == kBadgeSecret ? 100 : 190, kind == kBadgeSecret ? 160 : 40, px);
      } else if (kind == kBadgeSecret) {
        shade(40, 24, 70, px);
      } else {
        // The disc darkens toward its rim, as if lit from the front.
        float k = 1.0f - 0.35f * d / 26.5f;
        shade(int(lane[0] * k), int(lane[1] * k), int(lane[2] * k), px);
        // A five-pointed star: inside when the radius is under the star's edge at this angle.
        float a = std::atan2(dy, dx) + 1.5707963f, seg = 6.2831853f / 5.0f;
        float t = std::fabs(std::fmod(a + 10 * seg, seg) - seg / 2) / (seg / 2);
        if (d < 8.0f + 9.0f * (1.0f - t)) shade(kind == kBadgeGray ? 200 : 255, kind == kBadgeGray ? 200 : 255, kind == kBadgeGray ? 200 : 250, px);
      }
      img.Put(x, y, px);
    }
  if (kind == kBadgeSecret) {
    const uint8_t mark[4] = {235, 225, 255, 255};
    Text(img, "?", 18, 4, 4, mark);
  }
  return img;
}

// The names the configuration defines: every line whose first text is "(acc_".
std::vector<std::string> AccomplishmentNames(const std::string& file) {
  std::vector<std::string> names;
  FILE* f = std::fopen(file.c_str(), "r");
  if (!f) return names;
  char line[1024];
  while (std::fgets(line, sizeof(line), f)) {
    const char* p = line;
    while (*p == ' ' || *p == '\t') p++;
    if (std::strncmp(p, "(acc_", 5) != 0) continue;
    std::string name;
    for (p++; *p && *p != ' ' && *p != ')' && *p != '\n'; p++) name += *p;
    names.push_back(name);
  }
  std::fclose(f);
  return names;
}

bool WriteBadges(const std::string& root, const std::string& config) {
  const std::string dir = "ui/accomplishments/accomplishment_art/gen/";
  std::vector<std::string> names = AccomplishmentNames(config);
  if (names.empty()) {
    std::fprintf(stderr, "mkimages: %s defines no accomplishment\n", config.c_str());
    return false;
  }
  bool ok = true;
  for (const std::string& n : names) {
    ok &= WriteTexture(root, dir + n + "_keep.png_wii", Medal(n, kBadgeEarned));
    ok &= WriteTexture(root, dir + n + "_gray_keep.png_wii", Medal(n, kBadgeGray));
  }
  ok &= WriteTexture(root, dir + "acc_secret_keep.png_wii", Medal("acc_secret", kBadgeSecret));
  return ok;
}

// The lane colour a name picks.
const uint8_t* LaneOf(const std::string& name) {
  static const uint8_t kLanes[5][4] = {
      {38, 204, 64, 255}, {230, 38, 31, 255}, {250, 209, 26, 255}, {38, 102, 242, 255}, {250, 128, 20, 255}};
  unsigned h = 0;
  for (char c : name) h = h * 31 + unsigned(uint8_t(c));
  return kLanes[h % 5];
}

// The initial of a name, upper case, for the font.
std::string Initial(const std::string& name) {
  char c = name.empty() ? '?' : name[0];
  if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return std::string(1, c);
}

// A photo's thumbnail, 64 x 64: a white border round a snapshot that darkens from its lane
// colour at the top, the name's initial in it.
Image Snapshot(const std::string& name) {
  Image img(64, 64);
  const uint8_t* lane = LaneOf(name);
  const uint8_t border[4] = {240, 236, 226, 255};
  img.Fill(border);
  for (int y = 4; y < 52; y++)
    for (int x = 4; x < 60; x++) {
      float k = 1.0f - 0.6f * float(y - 4) / 48.0f;
      const uint8_t c[4] = {uint8_t(lane[0] * k), uint8_t(lane[1] * k), uint8_t(lane[2] * k), 255};
      img.Put(x, y, c);
    }
  Text(img, Initial(name).c_str(), 17, 4, 4, kWhite);
  return img;
}

// A prize's art, 64 x 64 on a clear background: a gold ticket with notched ends and a star.
Image Ticket(const std::string& name) {
  Image img(64, 64);
  const uint8_t gold[4] = {250, 200, 60, 255}, dark[4] = {150, 100, 20, 255};
  for (int y = 14; y < 50; y++)
    for (int x = 2; x < 62; x++) {
      float dl = float((x - 2) * (x - 2) + (y - 32) * (y - 32)), dr = float((x - 61) * (x - 61) + (y - 32) * (y - 32));
      if (dl < 49 || dr < 49) continue;
      img.Put(x, y, (y < 17 || y > 46) ? dark : gold);
    }
  Text(img, Initial(name).c_str(), 21, 3, 3, dark);
  return img;
}

// A photo's large print, 128 x 128: the thumbnail's snapshot at twice the size, with a lit sky
// over a dark stage floor and the name's initial large.
Image Photo(const std::string& name) {
  Image img(128, 128);
  const uint8_t* lane = LaneOf(name);
  const uint8_t border[4] = {240, 236, 226, 255}, floor[4] = {30, 24, 40, 255};
  img.Fill(border);
  for (int y = 6; y < 104; y++)
    for (int x = 6; x < 122; x++) {
      float k = 1.0f - 0.55f * float(y - 6) / 98.0f;
      const uint8_t c[4] = {uint8_t(lane[0] * k), uint8_t(lane[1] * k), uint8_t(lane[2] * k), 255};
      img.Put(x, y, y < 84 ? c : floor);
    }
  Text(img, Initial(name).c_str(), 30, 7, 7, kWhite);
  return img;
}

// A video's still, 64 x 64: a film frame with sprocket holes down both sides round a picture in
// the name's lane colour; the still's letter (A, B or C) marks which.
Image Still(const std::string& name, char which) {
  Image img(64, 64);
  const uint8_t* lane = LaneOf(name);
  const uint8_t film[4] = {24, 20, 28, 255}, hole[4] = {200, 196, 188, 255};
  img.Fill(film);
  for (int y = 4; y < 64; y += 10)
    for (int dy = 0; dy < 5; dy++)
      for (int dx = 0; dx < 5; dx++) {
        img.Put(3 + dx, y + dy, hole);
        img.Put(56 + dx, y + dy, hole);
      }
  const float k = which == 'A' ? 1.0f : which == 'B' ? 0.75f : 0.5f;
  for (int y = 6; y < 58; y++)
    for (int x = 12; x < 52; x++) {
      const uint8_t c[4] = {uint8_t(lane[0] * k), uint8_t(lane[1] * k), uint8_t(lane[2] * k), 255};
      img.Put(x, y, c);
    }
  Text(img, std::string(1, which).c_str(), 25, 2, 2, kWhite);
  return img;
}

// The album's lock, 32 x 32 in white on clear (the label colours it): a shackle over a body with
// a keyhole.
Image Lock() {
  Image img(32, 32);
  for (int y = 4; y < 16; y++)
    for (int x = 8; x < 24; x++) {
      const float dx = float(x) - 15.5f, dy = float(y) - 14.0f, r = std::sqrt(dx * dx + dy * dy);
      if (r >= 5.0f && r <= 8.0f && (y < 14 || x < 11 || x > 20)) img.Put(x, y, kWhite);
    }
  for (int y = 14; y < 28; y++)
    for (int x = 6; x < 26; x++) {
      const bool keyhole = x >= 15 && x <= 16 && y >= 18 && y <= 23;
      if (!keyhole) img.Put(x, y, kWhite);
    }
  return img;
}

// A chapter's back art, 128 x 64: a stage under a coloured wash, a lit floor and three lamps.
Image Stage(const std::string& name) {
  Image img(128, 64);
  const uint8_t* lane = LaneOf(name);
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 128; x++) {
      float k = y < 44 ? 0.25f + 0.5f * float(y) / 44.0f : 0.9f;
      const uint8_t c[4] = {uint8_t(lane[0] * k * 0.7f), uint8_t(lane[1] * k * 0.7f), uint8_t(lane[2] * k * 0.7f), 255};
      img.Put(x, y, c);
    }
  for (int lamp = 0; lamp < 3; lamp++) {
    const int cx = 24 + lamp * 40;
    for (int y = 4; y < 10; y++)
      for (int x = cx - 3; x < cx + 3; x++) img.Put(x, y, kWhite);
  }
  return img;
}

// Every quoted name after one of the keys in the configuration, as "(key "name")".
std::vector<std::string> QuotedNames(const std::string& file, const char* key) {
  std::vector<std::string> names;
  FILE* f = std::fopen(file.c_str(), "r");
  if (!f) return names;
  const std::string open = std::string("(") + key + " \"";
  char line[1024];
  while (std::fgets(line, sizeof(line), f)) {
    for (const char* p = std::strstr(line, open.c_str()); p; p = std::strstr(p + 1, open.c_str())) {
      std::string name;
      for (const char* q = p + open.size(); *q && *q != '"'; q++) name += *q;
      if (!name.empty()) names.push_back(name);
    }
  }
  std::fclose(f);
  return names;
}

// Every name listed after one of the keys in the configuration, as "(key name ...)".
std::vector<std::string> ListedNames(const std::string& file, const char* key) {
  std::vector<std::string> names;
  FILE* f = std::fopen(file.c_str(), "r");
  if (!f) return names;
  const std::string open = std::string("(") + key + " ";
  char line[1024];
  while (std::fgets(line, sizeof(line), f)) {
    for (const char* p = std::strstr(line, open.c_str()); p; p = std::strstr(p + 1, open.c_str())) {
      std::string name;
      for (const char* q = p + open.size(); *q && *q != ')'; q++) {
        if (*q == ' ') {
          if (!name.empty()) names.push_back(name);
          name.clear();
        } else {
          name += *q;
        }
      }
      if (!name.empty()) names.push_back(name);
    }
  }
  std::fclose(f);
  return names;
}

bool WriteStory(const std::string& root, const std::string& config) {
  bool ok = true;
  int n = 0;
  for (const std::string& m : QuotedNames(config, "memo_art")) {
    ok &= WriteTexture(root, "ui/story/memo_art/thumbnails/gen/" + m + "_thumbnail_keep.png_wii", Snapshot(m));
    ok &= WriteTexture(root, "ui/story/memo_art/gen/" + m + "_keep.png_wii", Photo(m));
    n++;
  }
  for (const char* key : {"prize_art", "prize_art2", "prize_art3"}) {
    for (const std::string& p : QuotedNames(config, key)) {
      ok &= WriteTexture(root, "ui/story/prize_art/gen/" + p + "_keep.png_wii", Ticket(p));
      n++;
    }
  }
  // A video's stills by its name and the still's letter, in lower case as paths are.
  for (const char* key : {"free_videos", "bonus_media"}) {
    for (const std::string& v : ListedNames(config, key)) {
      for (char which : {'A', 'B', 'C'}) {
        const std::string still = v + "_" + char(which - 'A' + 'a');
        ok &= WriteTexture(root, "ui/story/prize_art/gen/" + still + "_keep.png_wii", Still(v, which));
      }
      n++;
    }
  }
  for (const std::string& b : QuotedNames(config, "back_art")) {
    ok &= WriteTexture(root, "ui/story/back_art/gen/" + b + "_keep.png_wii", Stage(b));
    n++;
  }
  ok &= WriteTexture(root, "ui/story/gen/font_lock.png_wii", Lock());
  if (n == 0) std::fprintf(stderr, "mkimages: %s names no story art\n", config.c_str());
  return ok && n > 0;
}

// A palette of several images: their PNGs one after another.
bool WriteAll(const std::string& root, const std::string& name, const std::vector<Image>& images) {
  std::string all;
  for (size_t i = 0; i < images.size(); i++) {
    std::string part = name + ".part";
    if (!Write(root, part, images[i])) return false;
    FILE* f = std::fopen((root + "/" + part).c_str(), "rb");
    if (!f) return false;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof(buf), f)) > 0;) all.append(buf, n);
    std::fclose(f);
    std::remove((root + "/" + part).c_str());
  }
  FILE* out = std::fopen((root + "/" + name).c_str(), "wb");
  if (!out) return false;
  bool ok = std::fwrite(all.data(), 1, all.size(), out) == all.size();
  return std::fclose(out) == 0 && ok;
}
}  // namespace

int main(int argc, char** argv) {
  const bool badges = argc == 4 && std::strcmp(argv[2], "--badges") == 0;
  const bool story = argc == 4 && std::strcmp(argv[2], "--story") == 0;
  if (argc != 2 && !badges && !story) {
    std::fprintf(stderr, "usage: mkimages <data root> [--badges <accomplishments.dta> | --story <story.dta>]\n");
    return 2;
  }
  ToolStart("mkimages");
  std::string root = argv[1];
  if (story) {
    if (!WriteStory(root, argv[3]) || gToolNotices > 0) {
      std::fprintf(stderr, "mkimages: cannot write the story's pictures in %s\n", root.c_str());
      return 1;
    }
    return 0;
  }
  if (badges) {
    if (!WriteBadges(root, argv[3]) || gToolNotices > 0) {
      std::fprintf(stderr, "mkimages: cannot write the badges in %s\n", root.c_str());
      return 1;
    }
    return 0;
  }
  struct Strap {
    const char* code;
    const char* text;
  } straps[] = {
      {"eng", "PLEASE USE THE WRIST STRAP"},     {"deu", "BITTE DIE HANDGELENKSSCHLAUFE BENUTZEN"},
      {"fre", "UTILISEZ LA DRAGONNE"},           {"esl", "USE LA CORREA DE MUNECA"},
      {"ita", "USATE IL LACCIO DA POLSO"},        {"nld", "GEBRUIK DE POLSBAND"},
  };
  struct DiscError {
    const char* code;
    const char* insert;
    const char* retry;
  } errors[] = {
      {"eng", "PLEASE INSERT THE GAME DISC", "THE DISC COULD NOT BE READ"},
      {"deu", "BITTE DIE SPIEL-DISC EINLEGEN", "DIE DISC KONNTE NICHT GELESEN WERDEN"},
      {"fre", "VEUILLEZ INSERER LE DISQUE DE JEU", "LE DISQUE N'A PAS PU ETRE LU"},
      {"nsp", "INSERTE EL DISCO DEL JUEGO", "NO SE PUDO LEER EL DISCO"},
      {"esl", "INTRODUCE EL DISCO DEL JUEGO", "NO SE HA PODIDO LEER EL DISCO"},
      {"ita", "INSERISCI IL DISCO DI GIOCO", "IMPOSSIBILE LEGGERE IL DISCO"},
      {"nld", "PLAATS DE SPELDISC", "DE DISC KAN NIET WORDEN GELEZEN"},
  };
  bool ok = true;
  for (const Strap& s : straps) {
    ok &= Write(root, std::string("StrapUsage/StrapUsage_") + s.code + "_4_3.tpl", Screen(s.text, false));
    ok &= Write(root, std::string("StrapUsage/StrapUsage_") + s.code + "_16_9.tpl", Screen(s.text, true));
  }
  for (const DiscError& e : errors) {
    ok &= Write(root, std::string("DiscError/InsertDisc_") + e.code + ".tpl", Screen(e.insert, false));
    ok &= Write(root, std::string("DiscError/RetryError_") + e.code + ".tpl", Screen(e.retry, false));
  }
  ok &= Write(root, "HomeMenu/homeBtnIcon.tpl", BanIcon());
  // The save banner's picture and the icon's frames (the save device shows five).
  ok &= Write(root, "WiiMC/banner.tpl", SaveBanner());
  std::vector<Image> icons;
  for (int i = 0; i < 8; i++) icons.push_back(SaveIcon(i, 8));
  ok &= WriteAll(root, "WiiMC/icons.tpl", icons);
  ok &= WriteTexture(root, "world/gen/gradient64x64_keep.bmp_wii", Gradient());
  ok &= WriteTexture(root, "world/gen/vignette_keep.png_wii", Vignette());
  if (!ok || gToolNotices > 0) {
    std::fprintf(stderr, "mkimages: cannot write the images in %s\n", root.c_str());
    return 1;
  }
  return 0;
}
