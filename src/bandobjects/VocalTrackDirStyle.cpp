// VocalTrackDir styles: lyric colours by state, the vocal lines' colours, the tube, arrow and font
// styles, the phoneme switches, the phrase feedback and the isolation of one part.
#include "bandobjects/BandLabel.h"
#include "bandobjects/PitchArrow.h"
#include "bandobjects/StreakMeter.h"
#include "bandobjects/VocalTrackDir.h"
#include "platform/Debug.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "render/EventTrigger.h"
#include "render/Group.h"
#include "render/Mat.h"
#include "track/VocalTrack.h"
#include "util/FilePath.h"

namespace {
// These three belong to the program rather than to one track, so a change reaches all tracks.
// Loading a VocalTrackDir can set the first and the last from the configuration; the pull arrow
// isn't among the settings it reads.
bool gVocalStyleShowPhonemeTubes = false;
bool gVocalStylePhonemePullArrow = false;
bool gVocalStyleAllowTubeGlow = true;

bool VocalStyleEditor() { return ObjectDir::sMainDir && ObjectDir::sMainDir->FindObject("vesk", false); }

// An object, or the name of one beside the style (a style's own properties keep names as they
// were written).
Cvn::Object* VocalStyleObj(Cvn::Object* style, const char* name) {
  const DataNode* n = style ? style->Property(Symbol(name), false) : nullptr;
  if (n && n->Type() == kDataObject) return n->GetObj();
  // A style that belongs to no directory can't resolve a name and gives null, as does a name that
  // isn't found.
  if (n && n->Type() == kDataSymbol && style->Dir()) return style->Dir()->FindObject(n->LiteralSym().Str(), false);
  return nullptr;
}

float VocalStyleFloat(Cvn::Object* style, const char* name, float missing) {
  const DataNode* n = style ? style->Property(Symbol(name), false) : nullptr;
  if (!n) return missing;
  // Ints are accepted as well, since a whole number may have been written without a decimal point.
  // Any other type counts as missing.
  if (n->Type() == kDataFloat) return n->LiteralFloat();
  if (n->Type() == kDataInt) return float(n->LiteralInt());
  return missing;
}

void VocalStyleAlpha(RndMat* m, float a) {
  if (m) m->SetAlpha(a);
}

void VocalStyleShow(RndDrawable* d, bool show) {
  if (d) d->SetShowing(show);
}

// A scrolling lyric in preview.
bool VocalStylePreview(int state) {
  return (state & VocalTrackDir::kLyricTiming) == 0 && !(state & VocalTrackDir::kLyricStatic);
}
}  // namespace

bool DebugGetPhonemePullArrow() { return gVocalStylePhonemePullArrow; }
void DebugSetPhonemePullArrow(bool on) { gVocalStylePhonemePullArrow = on; }
bool VocalTrackDir::ShowPhonemeTubes() { return gVocalStyleShowPhonemeTubes; }
bool VocalTrackDir::AllowTubeGlow() { return gVocalStyleAllowTubeGlow; }
void VocalTrackDir::SetShowPhonemeTubes(bool on) { gVocalStyleShowPhonemeTubes = on; }
void VocalTrackDir::SetAllowTubeGlow(bool on) { gVocalStyleAllowTubeGlow = on; }

// ---- Lyric colours ------------------------------------------------------------------------------

Cvn::Color VocalTrackDir::GetLyricColor(int state) const {
  // The colour is black, but GetLyricAlpha gives 0 for the same states, so a lyric in preview
  // isn't seen when both are applied.
  if (VocalStylePreview(state)) return Cvn::Color(0, 0, 0, 1);
  // Only the low five bits choose the colour: state 37 uses key 5. A state with no entry comes out
  // white.
  auto it = mLyricColors.find(state & 31);
  return it == mLyricColors.end() ? Cvn::Color(1, 1, 1, 1) : it->second;
}

float VocalTrackDir::GetLyricAlpha(int state) const {
  if (VocalStylePreview(state)) return 0;
  // The mask keeps bits 1, 2 and 8, so bits 4 and 16 change the colour but not the alpha: states 5
  // and 21 both use key 1. A state with no entry is opaque.
  auto it = mLyricAlphas.find(state & 11);
  return it == mLyricAlphas.end() ? 1.0f : it->second;
}

DataNode VocalTrackDir::OnSetLyricColor(const DataArray* msg) {
  // The arguments are elements 2 to 4, so a shorter message is reported and changes nothing.
  if (msg->Size() < 5) {
    TheDebug.Notify(kNoticeTrack, "%s: set_lyric_color wants a packed colour, a part and an alpha", Cvn::PathName(this));
    return DataNode(0);
  }
  const int packed = msg->Int(2);
  const Symbol part = msg->Sym(3);
  // Red is in the lowest byte and blue in the third: 0xFF8000 gives red 0, green 128/255 and blue
  // 1. Alpha isn't packed and comes from its own argument.
  const Cvn::Color c(float(packed & 255) / 255, float((packed >> 8) & 255) / 255, float((packed >> 16) & 255) / 255,
                     msg->Float(4));
  static const Symbol kLead("lead"), kHarmony("harmony");
  RndText* texts[2] = {nullptr, nullptr};
  if (part == kLead) {
    texts[0] = mLeadText, texts[1] = mLeadPhonemeText;
  } else if (part == kHarmony) {
    texts[0] = mHarmonyText, texts[1] = mHarmonyPhonemeText;
  }
  // For any other part name both entries are still null, so nothing is recoloured.
  for (RndText* t : texts) {
    if (t) t->SetColor(c);
  }
  return DataNode(0);
}

void VocalTrackDir::SetVocalLineColors(const int colors[3]) {
  StreakMeter* meter = GetStreakMeter();
  if (!meter) return;
  for (int p = 0; p < 3; p++) meter->SetPartColor(p, VocalHUDColor(colors[p]));
  static const char* const kAnims[3] = {"phoneme_color_lead.anim", "phoneme_color_harm1.anim", "phoneme_color_harm2.anim"};
  for (int p = 0; p < 3; p++) {
    // A part without a colour keeps its animation at the last frame, though the meter above has
    // been given the value. Otherwise the colour's number is itself the frame.
    if (colors[p] == kVocalHUDColorNone) continue;
    if (RndAnimatable* a = Find<RndAnimatable>(kAnims[p], false)) a->SetFrame(float(colors[p]), 1);
  }
}

// ---- Tube, arrow and font styles ----------------------------------------------------------------

void VocalTrackDir::UpdateTubeStyle() {
  if (!mTubeStyle) return;
  if (!mTubeMats[kSpotlightMat]) mTubeMats[kSpotlightMat] = Find<RndMat>("spotlight.mat", false);
  static const char* const kParts[3] = {"lead", "harmony_1", "harmony_2"};
  static const char* const kKinds[4] = {"back", "front", "glow", "phoneme"};
  // Each kind owns three slots in a row, one for each part, so a slot is the kind's first index
  // plus p.
  static const int kFirst[4] = {kBackMat, kFrontMat, kGlowMat, kPhonemeMat};
  const bool same = VocalStyleFloat(mTubeStyle, "same_as_harmony_1", 0) != 0;
  for (int p = 0; p < 3; p++) {
    for (int k = 0; k < 4; k++) {
      ObjPtr<RndMat>& slot = mTubeMats[kFirst[k] + p];
      if (p == 2 && same) {
        // Harmony 2 takes over harmony 1's materials. This relies on the parts being visited in
        // order, since harmony 1's slots were filled on the pass before.
        slot = mTubeMats[kFirst[k] + 1].Ptr();
        continue;
      }
      // A filled slot is kept, so repeated calls, such as the one in HidePart, only fill the gaps.
      if (slot) continue;
      // The names have the form "harmony_1_glow": the part, then the kind.
      const std::string name = std::string(kParts[p]) + "_" + kKinds[k];
      if (RndMat* m = dynamic_cast<RndMat*>(VocalStyleObj(mTubeStyle, name.c_str()))) slot = m;
    }
  }
  if (!gVocalStyleShowPhonemeTubes) {
    // The materials are made invisible but stay in their slots, so TogglePhonemeTubes can bring
    // them back without a new lookup.
    for (int p = 0; p < 3; p++) VocalStyleAlpha(mTubeMats[kPhonemeMat + p], 0);
  }
  // A style that doesn't give a size or an alpha leaves the current one in force.
  mGlowSize = VocalStyleFloat(mTubeStyle, "glow_size", mGlowSize);
  mGlowAlpha = VocalStyleFloat(mTubeStyle, "glow_alpha", mGlowAlpha);
  if (!gVocalStyleAllowTubeGlow) {
    // The glow slots are emptied after the lookup above may have filled them, so this has to
    // follow the loop. The alpha calls here and in the isolation code then pass over the null
    // entries.
    for (int p = 0; p < 3; p++) mTubeMats[kGlowMat + p] = nullptr;
  }
  for (int p = 0; p < 3; p++) VocalStyleAlpha(mTubeMats[kGlowMat + p], mGlowAlpha);
}

bool VocalTrackDir::TogglePhonemeTubes() {
  gVocalStyleShowPhonemeTubes = !gVocalStyleShowPhonemeTubes;
  // The change is applied to the loaded materials at once; shown phoneme tubes get an alpha of
  // 0.3.
  for (int p = 0; p < 3; p++) VocalStyleAlpha(mTubeMats[kPhonemeMat + p], gVocalStyleShowPhonemeTubes ? 0.3f : 0);
  return gVocalStyleShowPhonemeTubes;
}

bool VocalTrackDir::TogglePhonemePullArrow() {
  gVocalStylePhonemePullArrow = !gVocalStylePhonemePullArrow;
  return gVocalStylePhonemePullArrow;
}

void VocalTrackDir::ApplyArrowStyle(Cvn::Object* style) {
  static const Symbol kArrowStyle("arrow_style");
  if (!style || style->Type() != kArrowStyle) return;
  static const char* const kProps[3] = {"arrow_A", "arrow_B", "arrow_C"};
  for (int i = 0; i < 3; i++) {
    PitchArrow* arrow = GetPitchArrow(i);
    const DataNode* n = style->Property(Symbol(kProps[i]), false);
    // Each property holds a file path as text. An arrow or property that is missing, or of another
    // type, skips only that arrow.
    if (!arrow || !n || (n->Type() != kDataString && n->Type() != kDataSymbol)) continue;
    const char* path = n->Str();
    if (!path || !*path) continue;
    arrow->SetProxyFile(FilePath(FileRoot(), path), false);
    // The reset comes after the file is set, so that it acts on the arrow with its new file.
    arrow->Reset(nullptr);
  }
}

void VocalTrackDir::ApplyFontStyle(Cvn::Object* style) {
  ObjPtr<RndText>* slots[4] = {&mLeadText, &mHarmonyText, &mLeadPhonemeText, &mHarmonyPhonemeText};
  // These are the colours for rows that have no text yet: opaque white for the lead and three
  // quarters for the harmony.
  Cvn::Color colors[4] = {Cvn::Color(1, 1, 1, 1), Cvn::Color(1, 1, 1, 0.75f), Cvn::Color(1, 1, 1, 1),
                          Cvn::Color(1, 1, 1, 0.75f)};
  for (int i = 0; i < 4; i++) {
    if (RndText* t = *slots[i]) {
      // The old texts are hidden and their colours noted before any slot changes. They are hidden
      // even if the style is then refused.
      t->SetShowing(false);
      colors[i] = t->GetColor();
    }
  }
  static const Symbol kFontStyle("font_style");
  if (!style || style->Type() != kFontStyle) return;
  const bool editor = VocalStyleEditor();
  static const char* const kProps[4] = {"lead_text", "harmony_text", "lead_phoneme_text", "harmony_phoneme_text"};
  for (int i = 0; i < 4; i++) {
    RndText* t = dynamic_cast<RndText*>(VocalStyleObj(style, kProps[i]));
    if (!t) {
      // A missing phoneme text falls back to the (new) lyric text of its row.
      *slots[i] = i < 2 ? nullptr : slots[i - 2]->Ptr();
      continue;
    }
    *slots[i] = t;
    t->SetShowing(editor);
    // The new text takes the colour of the one it replaces, so a colour set through
    // OnSetLyricColor outlives a change of font.
    t->SetColor(colors[i]);
  }
}

void VocalTrackDir::SortArrowFx() {
  if (!mArrowFxDrawGroup) return;
  bool sort = false;
  // NeedSort stands on the left of the ||, so all three arrows are asked even after one has said
  // yes.
  for (int i = 0; i < 3; i++) sort = PitchArrow::NeedSort(GetPitchArrow(i)) || sort;
  if (sort) mArrowFxDrawGroup->SortDraws();
}

// ---- Phrase feedback ----------------------------------------------------------------------------

void VocalTrackDir::ShowPhraseFeedback(int lead, int harmony1, int harmony2, bool flag) {
  StreakMeter* meter = GetStreakMeter();
  int active = meter ? meter->NumActiveParts() : 0;
  // Parts that nobody sings don't count, or a full harmony could never be reached with fewer
  // singers than parts.
  if (mTrack) active = std::min(active, mTrack->NumSingers());
  const int top = int(lead == 4) + int(harmony1 == 4) + int(harmony2 == 4);
  if (mPhraseFeedbackLabel) {
    static const Symbol kPerfect("perfect_harmony");
    // The harmony text needs more than one active part and as many ratings of 4 as active parts.
    // With two active, ratings 4, 4, 0 earn it, while 4, 3, 0 show the lead's own rating.
    mPhraseFeedbackLabel->SetTextToken(active > 1 && top == active ? kPerfect : GetRating(lead));
  }
  if (meter) meter->ShowPhraseFeedback(lead, flag);
  if (mPhraseFeedbackTrig) mPhraseFeedbackTrig->Trigger();
}

// ---- Part isolation -----------------------------------------------------------------------------

void VocalTrackDir::SetIsolatedPart(int part) {
  if (part == mIsolatedPart) return;
  mIsolatedPart = part;
  // The change is only noted here; UpdatePartIsolation does the work. Asking for the part already
  // isolated costs nothing.
  mIsolationPending = true;
}

DataNode VocalTrackDir::OnIsolatePart(DataArray* msg) {
  const int part = msg->Int(2);
  // -1 ends the isolation and 0 to 2 pick a part; other numbers are ignored.
  if (part >= -1 && part <= 2) SetIsolatedPart(part);
  return DataNode(0);
}

void VocalTrackDir::UpdatePartIsolation() {
  if (!mIsolationPending) return;
  // Everything is restored first, so that going from one isolated part to another doesn't leave
  // the new one hidden.
  ShowAllParts();
  // This must follow ShowAllParts, which turns the spotlight group on regardless of the isolation.
  VocalStyleShow(mTubeGroups[kSpotlightGrp], mIsolatedPart == -1);
  if (mIsolatedPart != -1) {
    for (int p = 0; p < 3; p++) {
      // At an alpha of 0.01 or less the other parts' groups are switched off instead of being
      // drawn almost invisibly.
      if (p != mIsolatedPart) HidePart(p, mHiddenPartAlpha > 0.01f);
    }
  }
  if (StreakMeter* meter = GetStreakMeter()) meter->SetIsolatedPart(mIsolatedPart);
  mIsolationPending = false;
}

void VocalTrackDir::HidePart(int part, bool fade) {
  UpdateTubeStyle();
  if (part < 0 || part > 2) return;
  if (fade) {
    VocalStyleAlpha(mTubeMats[kBackMat + part], mHiddenPartAlpha);
    VocalStyleAlpha(mTubeMats[kFrontMat + part], mHiddenPartAlpha);
    // The glow is dimmed from its own resting alpha rather than from 1: a hidden alpha of 0.2 and
    // a glow of 0.5 give 0.1.
    VocalStyleAlpha(mTubeMats[kGlowMat + part], mHiddenPartAlpha * mGlowAlpha);
  } else {
    VocalStyleShow(mTubeGroups[kBackGrp + part], false);
    VocalStyleShow(mTubeGroups[kFrontGrp + part], false);
    VocalStyleShow(mTubeGroups[kGlowGrp + part], false);
  }
}

void VocalTrackDir::ShowAllParts() {
  for (int p = 0; p < 3; p++) {
    // HidePart either fades materials or hides groups, and nothing records which it did, so both
    // are undone for all parts. The glow returns to mGlowAlpha, not to 1.
    VocalStyleAlpha(mTubeMats[kBackMat + p], 1);
    VocalStyleAlpha(mTubeMats[kFrontMat + p], 1);
    VocalStyleAlpha(mTubeMats[kGlowMat + p], mGlowAlpha);
    VocalStyleShow(mTubeGroups[kBackGrp + p], true);
    VocalStyleShow(mTubeGroups[kFrontGrp + p], true);
    VocalStyleShow(mTubeGroups[kGlowGrp + p], true);
  }
  VocalStyleShow(mTubeGroups[kSpotlightGrp], true);
  if (mTrack) mTrack->RebuildVocalHUD();
}
