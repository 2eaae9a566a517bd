// Fuzz target: standard MIDI files of any bytes, read all at once or a few events per poll, by a
// receiver that may skip tracks and take the maps, in English or Japanese. The receiver traps when
// the reader breaks its promises (events outside a track, a second end, callbacks after it).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "math/MeasureMap.h"
#include "math/TempoMap.h"
#include "platform/System.h"
#include "script/DataArray.h"
#include "script/DataRead.h"
#include "songdata/MidiReader.h"
#include "support/FuzzEnv.h"

namespace {
class CheckingReceiver : public MidiReceiver {
 public:
  explicit CheckingReceiver(uint8_t plan) : mPlan(plan) {}
  ~CheckingReceiver() override {
    delete mTempo;
    delete mMeasures;
  }

  void OnNewTrack(unsigned char) override {
    Expect(!mInTrack && !mDone);
    mInTrack = true;
  }
  void OnEndOfTrack() override {
    Expect(mInTrack && !mDone);
    mInTrack = false;
  }
  void OnAllTracksRead() override {
    Expect(!mInTrack && !mDone);
    mDone = true;
  }
  void OnMidiMessage(int tick, unsigned char status, unsigned char, unsigned char) override {
    Expect(mInTrack && tick >= 0);
    unsigned kind = status & 0xF0;
    Expect(kind == 0x80 || kind == 0x90 || kind == 0xB0);
    if ((mPlan & 4) && ++mEvents % 7 == 0) SkipCurrentTrack();
  }
  void OnText(int tick, const char* text, unsigned char type) override {
    Expect(mInTrack && tick >= 0 && type >= 1 && type <= 7 && std::strlen(text) < 256);
    if ((mPlan & 8) && type == 3) SkipCurrentTrack();
  }
  bool OnAcceptMaps(TempoMap* tempo, MeasureMap* measures) override {
    Expect(!mMapsOffered);
    mMapsOffered = true;
    if (!(mPlan & 16)) return false;
    mTempo = tempo;
    mMeasures = measures;
    return true;
  }
  bool Done() const { return mDone; }

 private:
  static void Expect(bool ok) {
    if (!ok) __builtin_trap();
  }
  uint8_t mPlan;
  bool mInTrack = false, mDone = false, mMapsOffered = false;
  int mEvents = 0;
  TempoMap* mTempo = nullptr;
  MeasureMap* mMeasures = nullptr;
};

DataArray* JapaneseConfig() {
  static DataArray* sConfig = DataReadString(
      "(system (language (supported (eng jpn)) (default eng)))"
      "(katakana (ka \"\xE3\x82\xAB\") (n \"\xE3\x83\xB3\") (~ \"\xE3\x83\xBC\"))");
  return sConfig;
}
}  // namespace

// The plan byte: bit 1 reads per poll, bit 2 skips now and then, bit 3 skips on track names,
// bit 4 takes the maps, bit 5 reads in Japanese; the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzEnvInit();
  if (size == 0) return 0;
  FuzzStream s(data, size);
  uint8_t plan = s.Plan();
  DataArray* saved = SystemConfig();
  if (saved) saved->AddRef();
  if (plan & 32) {
    SetSystemConfig(JapaneseConfig());
    SetSystemLanguage("jpn", false);
  }
  {
    CheckingReceiver receiver(plan);
    MidiReader reader(s, receiver, "fuzz.mid");
    if (plan & 2) {
      // Every step consumes a byte or ends the file.
      for (size_t polls = 0; !reader.ReadSomeEvents(1 + plan % 5); polls++) {
        if (polls > size + 16) __builtin_trap();
      }
    } else {
      reader.ReadAllTracks();
    }
    if (!receiver.Done()) __builtin_trap();
  }
  if (plan & 32) SetSystemLanguage("eng", false);
  SetSystemConfig(saved);
  if (saved) saved->Release();
  return 0;
}
