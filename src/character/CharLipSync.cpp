// CharLipSync: its stored form and properties, and the playback cursor over its stream.
#include "character/CharLipSync.h"

#include <cmath>
#include <cstring>

#include "character/CharClip.h"
#include "platform/Debug.h"
#include "script/Dir.h"
#include "script/PropSync.h"
#include "util/BinStream.h"

namespace {
const uint32_t kCharLipSyncRev = 0;
constexpr float kLipSyncByteWeight = 1.0f / 255.0f;
// Just short of the last frame, as players of the stream have always sat past its end.
constexpr float kLipSyncPastEnd = 0.9999999f;
}  // namespace

// ---- PlayBack -------------------------------------------------------------------------------

void CharLipSync::PlayBack::Set(CharLipSync* lipsync, ObjectDir* dir) {
  mLipSync = lipsync;
  mClipDir = dir;
  mNoticed = false;
  mWeights.resize(lipsync ? lipsync->Visemes().size() : 0);
  mTouched.assign(mWeights.size(), 0);
  for (size_t i = 0; i < mWeights.size(); i++) {
    mWeights[i].clip = dir ? dir->Find<CharClip>(lipsync->Visemes()[i].c_str(), false) : nullptr;
  }
}

void CharLipSync::PlayBack::Reset() {
  mReadPos = 0;
  mFrame = -1;
  for (Weight& w : mWeights) w.last = w.next = w.weight = 0;
}

int CharLipSync::PlayBack::FindClipIndex(const CharClip* clip) const {
  for (size_t i = 0; i < mWeights.size(); i++) {
    if (mWeights[i].clip == clip) return int(i);
  }
  return -1;
}

void CharLipSync::PlayBack::Malformed(const char* what) {
  if (mNoticed) return;
  mNoticed = true;
  TheDebug.Notify(kNoticeChar, "%s: %s; the rest of the record is passed over", mLipSync->Source(), what);
}

bool CharLipSync::PlayBack::ApplyRecord() {
  const std::vector<unsigned char>& data = mLipSync->mData;
  const int size = int(data.size());
  if (mReadPos >= size) {
    Malformed("the stream is shorter than its frames");
    return false;
  }
  const int n = data[mReadPos++];
  const int slots = int(mWeights.size());
  if (mReadPos + 2 * n > size) {
    mReadPos = size;
    Malformed("the stream is shorter than its frames");
    return false;
  }
  const unsigned char* p = &data[size_t(mReadPos)];
  mReadPos += 2 * n;
  for (int k = 0; k < n; k++, p += 2) {
    if (p[0] >= slots) {
      Malformed("a record names a viseme past the list");
      continue;
    }
    Weight& w = mWeights[p[0]];
    w.last = w.next;
    w.next = p[1] * kLipSyncByteWeight;
    mTouched[p[0]] = 1;
  }
  return true;
}

void CharLipSync::PlayBack::Poll(float seconds) {
  if (!mLipSync) return;
  const int n = mLipSync->mFrames;
  if (n < 2) return;
  const float f = float(kFramesPerSec) * seconds;
  int c;
  float t;
  if (!(f > 0)) {
    c = 1, t = 0;
  } else if (f > float(n - 1)) {
    c = n - 1, t = kLipSyncPastEnd;
  } else {
    c = int(std::ceil(f));
    t = f - float(c - 1);
  }
  if (c < mFrame) Reset();
  if (mFrame < c) {
    // A viseme's weight is that of the last record naming it, all at this step's fraction: the
    // records only move last and next, and the weights follow once at the end.
    while (mFrame < c) {
      mLastRecord = mReadPos;
      // Past the stream's end no record can change a weight: the frames left are passed at once.
      if (!ApplyRecord()) {
        mFrame = c;
        break;
      }
      mFrame++;
    }
    for (size_t i = 0; i < mWeights.size(); i++) {
      if (!mTouched[i]) continue;
      mTouched[i] = 0;
      Weight& w = mWeights[i];
      w.weight = w.last + t * (w.next - w.last);
    }
    return;
  }
  // The same frame: only the visemes of the last record move.
  const std::vector<unsigned char>& data = mLipSync->mData;
  const int size = int(data.size());
  int pos = mLastRecord;
  if (pos >= size) return;
  const int count = data[pos++];
  for (int k = 0; k < count && pos + 2 <= size; k++, pos += 2) {
    if (size_t(data[pos]) >= mWeights.size()) continue;
    Weight& w = mWeights[data[pos]];
    w.weight = w.last + t * (w.next - w.last);
  }
}

// ---- CharLipSync ------------------------------------------------------------------------------

void CharLipSync::Save(BinStream& s) {
  s << kCharLipSyncRev;
  Cvn::Object::Save(s);
  s << int32_t(mVisemes.size());
  for (const String& v : mVisemes) s << v;
  s << int32_t(mFrames) << int32_t(mData.size());
  if (!mData.empty()) s.Write(mData.data(), int(mData.size()));
}

const char* CharLipSync::Source() const { return mSource.empty() ? Cvn::PathName(this) : mSource.c_str(); }

void CharLipSync::Load(BinStream& s) {
  // A stream without a file of its own (a scene's part, bytes in memory) leaves the object named.
  mSource = std::strcmp(s.Name(), s.BinStream::Name()) == 0 ? "" : s.Name();
  uint32_t word = 0;
  s >> word;
  if (word > kCharLipSyncRev) {
    TheDebug.Notify(kNoticeChar, "%s: the lip sync's revision %d is not one this program reads; it plays nothing",
                    Source(), int(word & 0xFFFF));
    mVisemes.clear();
    mFrames = 0;
    mData.clear();
    return;
  }
  Cvn::Object::Load(s);
  int32_t count = 0;
  s >> count;
  mVisemes.clear();
  // Grown as the names arrive, so a damaged count cannot ask for more than the stream holds.
  for (int32_t i = 0; i < count && !s.Fail(); i++) {
    String v;
    s >> v;
    if (!s.Fail()) mVisemes.push_back(v);
  }
  int32_t frames = 0, bytes = 0;
  s >> frames >> bytes;
  mFrames = frames;
  mData.clear();
  constexpr int32_t kStep = 1 << 16;
  for (int32_t got = 0; got < bytes && !s.Fail();) {
    const int32_t want = bytes - got < kStep ? bytes - got : kStep;
    mData.resize(size_t(got + want));
    s.Read(&mData[size_t(got)], want);
    got += want;
  }
  if (s.Fail()) {
    TheDebug.Notify(kNoticeChar, "%s: the lip sync's data ends early; it plays nothing", Source());
    mFrames = 0;
    mData.clear();
  } else if (mFrames < 0 || size_t(mFrames) > mData.size()) {
    // Every frame's record takes a byte at least.
    TheDebug.Notify(kNoticeChar, "%s: the lip sync counts %d frames in %d bytes; it plays nothing", Source(),
                    int(mFrames), int(mData.size()));
    mFrames = 0;
    mData.clear();
  }
}

void CharLipSync::Copy(const Cvn::Object* from, CopyType type) {
  Cvn::Object::Copy(from, type);
  if (const CharLipSync* l = dynamic_cast<const CharLipSync*>(from)) {
    mVisemes = l->mVisemes;
    mFrames = l->mFrames;
    mData = l->mData;
  }
}

BEGIN_HANDLERS(CharLipSync)
  HANDLE_SUPERCLASS(Cvn::Object)
END_HANDLERS

BEGIN_PROPSYNCS(CharLipSync)
  {
    OBJ_NAME_MATCHES(frames) {
      if (_i + 1 != _prop->Size() || _op != kPropGet) return false;
      _val = DataNode(mFrames);
      return true;
    }
  }
  {
    OBJ_NAME_MATCHES(duration) {
      if (_i + 1 != _prop->Size()) return false;
      if (_op == kPropGet) _val = DataNode(Duration());
      return _op == kPropGet || _op == kPropSet;
    }
  }
  {
    OBJ_NAME_MATCHES(visemes) {
      if (_i + 1 == _prop->Size()) {
        if (_op != kPropSize && _op != kPropGet) return false;
        _val = DataNode(int(mVisemes.size()));
        return true;
      }
      if (_i + 2 != _prop->Size() || _op != kPropGet || _prop->Type(_i + 1) != kDataInt) return false;
      const int k = _prop->Node(_i + 1).LiteralInt();
      if (k < 0 || k >= int(mVisemes.size())) return false;
      _val = DataNode(mVisemes[size_t(k)].c_str());
      return true;
    }
  }
  SYNC_SUPERCLASS(Cvn::Object)
END_PROPSYNCS
