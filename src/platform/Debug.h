// Debug: the engine's debug stream, notifications, failures, the fail and exit callbacks and the
// orderly exit.
#pragma once

#include <atomic>
#include <csetjmp>
#include <cstdint>
#include <thread>
#include <vector>

#include "util/MakeString.h"
#include "util/String.h"
#include "util/TextStream.h"

class TextFileStream;

// Where a notice comes from. Its name opens the notice's text, then ": ", then the object's path
// name or the file's name when the notice is about one ("objects: bank/kick: no property x").
// Every subsystem names itself with one of these; a new subsystem adds its own here.
struct NoticeArea {
  const char* mName;
};
inline constexpr NoticeArea kNoticeMem{"mem"};            // heaps, pools, their configuration
inline constexpr NoticeArea kNoticeSystem{"system"};      // start-up, configuration, options, symbols
inline constexpr NoticeArea kNoticeFormat{"format"};      // the string formatter
inline constexpr NoticeArea kNoticeThread{"thread"};      // worker-thread calls
inline constexpr NoticeArea kNoticeFile{"file"};          // files, paths, streams, digests
inline constexpr NoticeArea kNoticeArchive{"archive"};    // the archive index, ark files, disc reads
inline constexpr NoticeArea kNoticeLoad{"load"};          // the load manager and its loaders
inline constexpr NoticeArea kNoticeLocale{"locale"};      // localised text
inline constexpr NoticeArea kNoticeScript{"script"};      // the script language and its functions
inline constexpr NoticeArea kNoticeObjects{"objects"};    // objects, directories, properties, messages
inline constexpr NoticeArea kNoticeScene{"scene"};        // scene files
inline constexpr NoticeArea kNoticeTask{"taskmgr"};       // the task manager and its tasks
inline constexpr NoticeArea kNoticeMath{"math"};
inline constexpr NoticeArea kNoticeJoypad{"joypad"};      // joypads, instruments, host controllers
inline constexpr NoticeArea kNoticeKeyboard{"keyboard"};
inline constexpr NoticeArea kNoticeUser{"user"};          // console users
inline constexpr NoticeArea kNoticePlatform{"platform"};  // console events: power, HOME menu, disc, saves, keyboard
inline constexpr NoticeArea kNoticeRnd{"rnd"};            // the renderer
inline constexpr NoticeArea kNoticeAnim{"anim"};          // animations, particles, event triggers
inline constexpr NoticeArea kNoticeSynth{"synth"};        // the audio engine
inline constexpr NoticeArea kNoticeMidi{"midi"};          // MIDI files
inline constexpr NoticeArea kNoticeSong{"song"};          // song data: mixes, track configurations, lyrics
inline constexpr NoticeArea kNoticeBeatMatch{"beatmatch"};  // beat matching
inline constexpr NoticeArea kNoticeNet{"net"};            // sockets, the tool link, HTTPS, download caches
inline constexpr NoticeArea kNoticeContent{"content"};    // downloaded content and the shop
inline constexpr NoticeArea kNoticeGame{"game"};          // gameplay, scoring and the game session
inline constexpr NoticeArea kNoticeSongs{"songs"};        // the song library: song lists, ids, downloaded songs
inline constexpr NoticeArea kNoticeUI{"ui"};              // screens, panels, components and their resources
inline constexpr NoticeArea kNoticeChar{"char"};          // characters, their parts and clips
inline constexpr NoticeArea kNoticeWorld{"world"};        // venues: world directories, camera shots
inline constexpr NoticeArea kNoticeTrack{"track"};        // the track display: track directories, widgets, tracks
inline constexpr NoticeArea kNoticeFrontEnd{"frontend"};  // the menus' shell: UI events, dialogs, the input gate

// A notice's text: the area's name, ": ", and fmt formatted with args by the engine's own
// formatter (FormatString; the format never reaches the C library). It lives in the calling
// thread's ring of MakeString buffers.
template <class... Args>
const char* NoticeText(NoticeArea area, const char* fmt, const Args&... args) {
  FormatString fs(fmt);
  fs.Lead(area.mName).Lead(": ");
  (void)(fs << ... << args);
  return fs.Str();
}

class Debug : public TextStream {
 public:
  typedef void ModalCallbackFunc(bool& fail, char* msg, bool wait);
  typedef void ExitCallbackFunc();

  static constexpr int kMaxStack = 50;

  Debug();
  ~Debug() override;

  // Reads the options "no_try", "log" and "no_modal".
  void Init();
  // Printed text goes to the reflect stream while one is set, otherwise to the log and stderr.
  void Print(const char* text) override;
  void Notify(const char* msg);
  // On another thread than the main one the failure is handed to the main thread's next Poll
  // and the calling thread sleeps for good. On the main thread a failure while another is being
  // handled is ignored.
  void Fail(const char* msg);
  // The way to give a notice or a failure: TheDebug.Notify(kNoticeSynth, "no effect mode %d", m)
  // gives "synth: no effect mode 9" (NoticeText).
  template <class... Args>
  void Notify(NoticeArea area, const char* fmt, const Args&... args) {
    if (!mMute) Notify(NoticeText(area, fmt, args...));
  }
  template <class... Args>
  void Fail(NoticeArea area, const char* fmt, const Args&... args) {
    if (!mMute) Fail(NoticeText(area, fmt, args...));
  }
  // Main thread, from the system poll: raises a failure another thread left.
  void Poll();
  // Runs the exit callbacks in the order they were added, closes the log and, with endProcess,
  // ends the process with the status.
  void Exit(int status, bool endProcess);

  // Unless "no_modal" was given: installs func, empties the queued notifications, returns the
  // previous callback. With "no_modal" returns null and changes nothing.
  ModalCallbackFunc* SetModalCallback(ModalCallbackFunc* func);
  ModalCallbackFunc* ModalCallback() const { return mModalCallback; }

  void AddExitCallback(ExitCallbackFunc* func) { mExitCallbacks.push_back(func); }
  // Ahead of every callback added so far: for what must end before the system it reads through
  // (once Exit has begun, after the others, as AddExitCallback).
  void AddFirstExitCallback(ExitCallbackFunc* func) {
    mExitCallbacks.insert(mRunningExitCallbacks ? mExitCallbacks.end() : mExitCallbacks.begin(), func);
  }
  // Removes every entry of func; nothing once Exit has begun.
  void RemoveExitCallback(ExitCallbackFunc* func);
  void AddFailCallback(ExitCallbackFunc* func) { mFailCallbacks.push_back(func); }

  void StartLog(const char* file, bool flush);
  void StopLog();
  bool Logging() const { return mLog != nullptr; }

  // While set, printed text goes to this stream instead.
  void SetReflect(TextStream* reflect) { mReflect = reflect; }
  TextStream* Reflect() const { return mReflect; }

  void SetMute(bool mute) { mMute = mute; }
  bool Mute() const { return mMute; }
  bool Exiting() const { return mExiting; }
  bool Failing() const { return mFailing; }
  bool NoTry() const { return mNoTry; }

  // Where a failure inside a try point comes back to: the caller calls setjmp on jump in its own
  // frame, after BeginTry and before the code it guards. The jump runs no destructors on the
  // way, so the guarded code must hold nothing that needs undoing when it is cut short.
  struct TryPoint {
    std::jmp_buf jump;
  };
  // A script's try point: while the depth is above 0 a failure on the main thread is caught there
  // instead (the depth drops by one and the message is kept for the try point). With a jump point
  // the failing code stops and control comes back to it; without one the failing code goes on.
  // Off with "no_try".
  void BeginTry(TryPoint* point = nullptr);
  // Ends the innermost try point; true (and the message) when a failure was caught in it.
  bool EndTry(String* failure);

  // The return addresses of the last failure handed over from another thread, ended by 0.
  const uintptr_t* FailThreadStack() const { return mFailThreadStack; }
  // True when a thread failed and sleeps for good; such a thread must not be joined.
  bool ThreadParked(std::thread::id id) const;

  // The notices the default modal callback has queued (at most kMaxNotifies).
  const std::vector<String>& Notifies() const { return mNotifies; }
  static constexpr int kMaxNotifies = 64;

 private:
  friend void DebugModal(bool& fail, char* msg, bool wait);
  void Modal(bool& fail, const char* msg);
  void FailOffMainThread(const char* msg);

  bool mMute = false;
  bool mFailing = false;
  bool mExiting = false;
  bool mRunningExitCallbacks = false;
  int mExitStatus = 0;
  bool mExitEndProcess = false;
  bool mNoTry = false;
  bool mNoModal = false;
  int mTry = 0;
  std::vector<TryPoint*> mTryPoints;  // one per open try point, innermost last; null: no jump
  int mTryCaught = 0;
  String mTryMessage;
  TextFileStream* mLog = nullptr;
  bool mLogFlush = false;
  TextStream* mReflect = nullptr;
  ModalCallbackFunc* mModalCallback;
  std::vector<ExitCallbackFunc*> mFailCallbacks;
  std::vector<ExitCallbackFunc*> mExitCallbacks;
  std::vector<String> mNotifies;

  // The hand-over of a failure raised on another thread: 0 free, 1 being written, 2 ready.
  std::atomic<int> mFailThreadState{0};
  char mFailThreadMsg[2048] = {};
  uintptr_t mFailThreadStack[kMaxStack + 1] = {};
  static constexpr int kMaxParked = 8;
  std::atomic<std::thread::id> mParked[kMaxParked];
};

extern Debug TheDebug;

// The default modal callback: a failure's text gets "\n\n-- Program ended --\n" appended (msg
// must have room); a notice is queued.
void DebugModal(bool& fail, char* msg, bool wait);

// Stores up to max return addresses of the calling thread, skipping the two innermost frames,
// and a final 0; returns how many were stored.
int CaptureStackTrace(int max, uintptr_t* out);
