// Fuzz target: a vocal part's notes as the vocal track takes them: records of a pitch, a length,
// flags (spoken, a slide, a deploy zone) and a lyric of any bytes. Each lyric is checked, cut,
// rewritten by the syllable rules of the style the plan byte picks and baked into lyric plates,
// which are polled over the song; each note's run becomes a tube in shared plates. No plate's text
// passes its hundred bytes and no plate's faces index past its vertices or 16 bits.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "TextScene.h"
#include "bandobjects/NoteTube.h"
#include "songdata/VocalNoteList.h"
#include "support/FuzzEnv.h"
#include "track/Lyric.h"
#include "track/VocalTrack.h"

namespace {

void VocalFuzzExpect(bool ok) {
  if (!ok) __builtin_trap();
}

void VocalFuzzCheckPlate(const TubePlate& p) {
  VocalFuzzExpect(p.numVerts <= TubePlate::kMaxVerts && p.numVerts <= p.mesh->Verts().size());
  const std::vector<RndMesh::Face>& faces = p.mesh->Faces();
  for (int f = 0; f < p.numFaces; f++) {
    for (int k = 0; k < 3; k++) VocalFuzzExpect(faces[size_t(f)].idx[k] < p.numVerts);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  TextClassesInit();
  if (size < 1 || size > 8192) return 0;
  const bool isStatic = data[0] & 1;
  static ObjectDir* sFonts = [] {
    ObjectDir* d = new ObjectDir;
    d->SetName("fonts", d);
    std::string chars;
    for (int c = 32; c <= 126; c++) chars += char(c);
    MakePackedFont(d, "mono.font", chars, 8, [](uint8_t) { return 1.0f; }, true);
    return d;
  }();
  RndFont* font = sFonts->Find<RndFont>("mono.font", false);

  std::vector<VocalNote> notes;
  notes.reserve(size / 4 + 1);
  float ms = 0;
  for (size_t at = 1; at + 4 <= size;) {
    VocalNote n;
    n.mStartPitch = n.mEndPitch = 36 + data[at] % 50;
    n.mDurationMs = float(data[at + 1]) * 20;
    n.mMs = ms;
    n.mTick = int(ms);
    n.mDurationTicks = uint16_t(n.mDurationMs);
    n.mUnpitched = data[at + 2] & 1;
    n.mSlide = data[at + 2] & 2;
    const size_t len = std::min<size_t>(data[at + 3], size - at - 4);
    n.mLyric = std::string(reinterpret_cast<const char*>(data + at + 4), len).c_str();
    at += 4 + len;
    ms += n.mDurationMs;
    notes.push_back(n);
  }

  // The lyrics, into plates of a hundred bytes.
  std::vector<std::unique_ptr<LyricPlate>> plates;
  auto newPlate = [&] {
    RndText* text = new RndText;
    text->SetFont(font);
    text->SetSize(0.5f);
    plates.push_back(std::make_unique<LyricPlate>(text, text, text));
    return plates.back().get();
  };
  LyricPlate* plate = newPlate();
  float x = 0;
  for (size_t i = 0; i < notes.size() && plates.size() < 64; i++) {
    if (!LyricTextValid(notes[i].mLyric.c_str())) continue;
    String text = notes[i].mLyric;
    LyricCutText(text, kMaxLyricPlateChars);
    VocalFuzzExpect(std::strlen(text.c_str()) <= size_t(kMaxLyricPlateChars));
    bool wordEnd = false;
    VocalTrack::UpdateSyllableText(text, isStatic, wordEnd);
    Lyric* lyric = new Lyric(&notes[i], true, text, wordEnd);
    if (!plate->Fits(*lyric)) plate = newPlate();
    lyric->mPos = Vector3(x, 0, 0);
    plate->AddLyric(lyric);
    plate->BakeLyric(lyric);
    x = lyric->EndPos();
    VocalFuzzExpect(std::strlen(plate->Text()->Text()) <= size_t(kMaxLyricPlateChars));
  }
  for (auto& p : plates) {
    if (isStatic) p->UpdateStaticTiming(500);
    for (float t : {0.0f, ms / 2, ms + 1000}) p->Poll(t);
  }

  // The runs, as the tubes of one part.
  TubePlate pitched(new RndMesh), deploy(new RndMesh), phoneme(new RndMesh);
  for (size_t i = 0; i < notes.size();) {
    size_t j = i;
    while (j + 1 < notes.size() && notes[j + 1].mSlide && j - i < 200) j++;
    const bool spoken = notes[i].mUnpitched;
    const bool zone = (notes[i].mLyric.c_str()[0] & 0x40) != 0;
    const int points = spoken || zone ? 2 : int(j - i + 2);
    NoteTube tube(0, !spoken && !zone, points, zone && !spoken);
    tube.SetWidth(0.25f + float(notes[i].mStartPitch % 4));
    float d = 0;
    for (size_t k = i; k <= j; k++) {
      tube.SetPointPos(int(k - i), Vector3(d / 100, 0, float(notes[k].mStartPitch - 60)));
      d += notes[k].mDurationMs;
    }
    tube.SetPointPos(points - 1, Vector3(d / 100 + 0.01f, 0, 0));
    tube.SetXOffset(notes[i].mMs / 100);
    TubePlate* target = tube.Pitched() ? &pitched : tube.Deploy() ? &deploy : &phoneme;
    tube.DrawToPlate(target, tube.Width());
    VocalFuzzCheckPlate(*target);
    i = j + 1;
  }
  pitched.Bake();
  deploy.SetDeployTiming(0, ms);
  deploy.Bake();
  deploy.PollDeploy(ms / 2);
  for (const TubePlate* p : {&pitched, &deploy, &phoneme}) VocalFuzzCheckPlate(*p);
  return 0;
}
