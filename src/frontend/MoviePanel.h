// MoviePanel: one full-screen movie behind the panel's scene, so that a pause menu and a pause hint
// sit on top of it. The movie is drawn at random from a named set of the configuration's "videos",
// never one of those shown lately; when it ends the panel's script decides what follows (it
// answers "movie_done"), or the same movie starts again. A set of one movie may carry subtitles
// ("ui/subtitles/eng/NAME.dta": first frame, last frame, text), shown frame by frame in the
// scene's label "subtitles.lbl". A disc error while the movie plays mutes it and ends it (so it
// plays again from the start), and the error the platform held back while the movie played is
// raised here.
//
// Threads: the disc-error manager calls DiscErrorStart on whichever thread hit the failed read.
// Off the main thread it only raises an atomic flag; the main thread's next poll (or the call
// itself, on the main thread) mutes the movie and tells the movie layer.
//
// Bad sets: an unknown set, or one without files, is noticed and plays nothing; the panel answers
// "movie_done" at once, so its script moves on. Subtitles out of order are noticed and dropped.
#pragma once

#include <atomic>
#include <vector>

#include "platform/DiscErrorMgrWii.h"
#include "render_console/Movie.h"
#include "ui/UIPanel.h"

class DataArray;
class DataLoader;
class RndAnimatable;
class TqLabel;

// Raised by the platform manager while a movie plays and online play is required.
extern bool gNetworkDiscError;

class MoviePanel : public UIPanel, public DiscErrorMgrWii::Callback {
  OBJ_CLASS(MoviePanel)

 public:
  static constexpr float kHintSeconds = 3.0f;

  MoviePanel() {}
  ~MoviePanel() override;

  void SetType(Symbol type) override;
  void SetTypeDef(DataArray* def) override;
  void Draw() override;
  void Enter() override;
  void Exit() override;
  void Poll() override;
  void SetPaused(bool paused) override;
  void Load() override;
  void Unload() override;
  bool IsLoaded() override;
  void FinishLoad() override;

  // Any thread.
  void DiscErrorStart() override;
  void DiscErrorEnd() override {}

  void ChooseMovie();
  void PlayMovie();
  void ShowHint();
  void HideHint();
  void ShowMenu(bool shown);
  bool IsMenuShown() const { return mMenuShown; }

  // The subtitle file of a movie path: "ui/subtitles/eng/BASE.dta".
  static const char* SubtitlePath(const char* movieFile);
  // Entries (first frame, last frame, text) in order, each ending before the next begins; false
  // for a list that is not.
  static bool SubtitlesInOrder(const DataArray* subs, int& badEntry);

  const std::vector<DataArray*>& Files() const { return mFiles; }
  const std::vector<DataArray*>& Recent() const { return mRecent; }
  DataArray* Chosen() const { return mChosen; }
  DataArray* Subtitles() const { return mSubtitles; }
  int SubtitleIndex() const { return mSubtitleIndex; }
  bool SubtitleBlank() const { return mSubtitleBlank; }
  bool HintShown() const { return mHintShown; }
  bool FillWidth() const { return mFillWidth; }
  Movie& GetMovie() { return mMovie; }

 protected:
  // What the movie layer says; tests put a movie of their own in its place.
  virtual bool MovieBegin(DataArray* entry, bool noAudio, bool loop, bool preload, bool fillWidth);
  virtual bool MovieReady();
  virtual bool MoviePoll();
  virtual int MovieFrame();
  virtual void MovieEnd();
  virtual void MovieDraw();
  virtual void MovieSetPaused(bool paused);
  virtual void MovieMute();

 private:
  void ClearFiles();
  void ReleaseSubtitles();
  void UpdateSubtitles();
  // Main thread: the mute and the movie layer's flag.
  void TakeDiscError();
  DataNode OnMovieDone();

  bool mPreload = false;
  bool mAudio = true;
  bool mLoop = false;
  bool mUpdatePresence = false;
  bool mFillWidth = false;
  // Each holds one reference; the recent ones outlive loads.
  std::vector<DataArray*> mFiles;
  DataArray* mChosen = nullptr;
  std::vector<DataArray*> mRecent;
  Movie mMovie;
  bool mMovieBegun = false;
  bool mReachedFrame = false;
  DataLoader* mSubtitleLoader = nullptr;
  DataArray* mSubtitles = nullptr;
  int mSubtitleIndex = 0;
  bool mSubtitleBlank = true;
  TqLabel* mSubtitleLabel = nullptr;
  RndAnimatable* mPauseHint = nullptr;
  bool mHintShown = false;
  float mHintTime = 0.0f;
  bool mMenuShown = false;
  bool mRegistered = false;
  std::atomic<bool> mDiscErrorPending{false};
};
