// The song's show loaded into the venue as the game panel loads it: through the venue director
// and its loader as the data root's configuration makes them, from scene files on a temporary disc.
// A venue file that is damaged or missing, or a song with no show, leaves the song to the HUD alone
// with a notice naming what did not load, and nothing is left loading.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bandobjects/BandObjects.h"
#include "bandobjects/OutfitCoordinator.h"
#include "bandobjects/TqDirector.h"
#include "bandobjects/TqSongPref.h"
#include "character/Char.h"
#include "character/OutfitLoader.h"
#include "gameplay/GameVenue.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "render/Cam.h"
#include "render/PropAnim.h"
#include "script/DirLoader.h"
#include "support/NoticeCatcher.h"
#include "support/SceneFiles.h"
#include "support/ScopedConfig.h"
#include "support/SourceData.h"
#include "support/TempDisc.h"
#include "util/LoadMgr.h"
#include "world/World.h"
#include "world/WorldDir.h"

namespace {

class GameVenueTest : public testing::Test {
 protected:
  GameVenueTest()
      : mConfig(("(rnd (shadow_plane 0 0 1 0)) (objects (Object (types)) (ObjectDir (types)) (RndDir (types)) (PropAnim (types)) (Cam (types))"
                 " (TqCharacter (types)) (OutfitCoordinator (types)) " +
                 SourceDataText("config/band.dta") + SourceDataText("config/venue.dta") + ")")
                    .c_str()),
        mOldCache(DirLoader::CacheMode()) {
    DirLoader::SetCacheMode(false);
    RndTransformable::Init();
    REGISTER_OBJ_FACTORY(RndDir);
    Cvn::Object::RegisterFactory(Symbol("PropAnim"), RndPropAnim::NewObject);
    Cvn::Object::RegisterFactory(Symbol("Cam"), RndCam::NewObject);
    CharInit();
    WorldInit();
    BandInit();
    OutfitLoader::sDisableAll = false;
  }
  ~GameVenueTest() override {
    delete mWorld;
    EXPECT_TRUE(TheLoadMgr.Loaders().empty()) << "a load outlived the show";
    delete TheOutfitCoordinator;
    DirLoader::SetCacheMode(mOldCache);
  }

  void Write(const std::string& file, ObjectDir* dir) { WriteSceneFile(mDisc, file, dir); }

  // The demo's show, in the venue foundry; and the venue, unless it is to be left out.
  void WriteShow(bool venue) {
    RndDir* show = new RndDir;
    show->SetName("demo_show", show);
    MakeNamed<Cvn::Object>("tqdirector", show);
    MakeNamed<TqSongPref>("TqSongPref", show)->SetProperty(Symbol("venue"), Symbol("foundry"));
    MakeNamed<RndPropAnim>("song.anim", show);
    Write("songs/demo/demo_show.vesk", show);
    if (!venue) return;
    WorldDir* foundry = new WorldDir;
    foundry->SetName("foundry", foundry);
    foundry->SetCam(MakeNamed<RndCam>("venue.cam", foundry));
    Write("world/foundry/foundry.vesk", foundry);
  }

  // The in-game screen's world: the director and its loader as world/world.vesk makes them.
  TqDirector* MakeWorld() {
    mWorld = new WorldDir;
    mWorld->SetName("world", mWorld);
    mWorld->SetType(Symbol("world"));
    auto* loader = MakeNamed<OutfitLoader>("OutfitLoader.outfit", mWorld);
    loader->SetProperty(Symbol("directory"), DataNode("."));
    loader->SetType(Symbol("show"));
    loader->Select(Symbol("songs"), Symbol("none"), 1);
    for (const char* slot : {"v1", "v2", "v3", "v4", "s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8"}) {
      loader->Select(Symbol(slot), Symbol("slot"), 1);
    }
    auto* director = MakeNamed<TqDirector>("tqdirector", mWorld);
    director->SetType(Symbol("show"));
    director->SetOutfitLoader(loader);
    // Its first loads (of nothing) are over before a song is asked for.
    loader->StartLoad(false);
    return director;
  }

  TempDisc mDisc;
  ScopedConfig mConfig;
  bool mOldCache;
  WorldDir* mWorld = nullptr;
  GameVenue mVenue;
};

TEST_F(GameVenueTest, TheSongsShowBringsUpItsVenue) {
  WriteShow(true);
  TqDirector* director = MakeWorld();
  NoticeCatcher notices;
  EXPECT_TRUE(mVenue.LoadShow(director, Symbol("demo")));
  EXPECT_TRUE(mVenue.Shown());
  EXPECT_EQ(director->Venue(), Symbol("foundry"));
  ASSERT_NE(director->CurWorld(), nullptr);
  EXPECT_EQ(director->CurWorld()->Name(), Symbol("foundry"));
  EXPECT_NE(director->SongAnim(), nullptr);
  // (The disc holds no band: only its file is missing.)
  EXPECT_FALSE(notices.Saw("foundry.vesk"));
  EXPECT_FALSE(director->GetOutfitLoader()->IsLoading());
}

TEST_F(GameVenueTest, ADamagedOrMissingVenueFileLeavesTheSongToTheHUDAloneWithANoticeNamingIt) {
  for (bool damaged : {true, false}) {
    SCOPED_TRACE(damaged ? "damaged" : "missing");
    WriteShow(false);
    if (damaged) {
      std::filesystem::create_directories(mDisc.File("world/foundry"));
      std::ofstream(mDisc.File("world/foundry/foundry.vesk"), std::ios::binary) << std::string(300, '\x7f');
    } else {
      std::filesystem::remove(mDisc.File("world/foundry/foundry.vesk"));
    }
    delete mWorld;
    TqDirector* director = MakeWorld();
    NoticeCatcher notices;
    EXPECT_FALSE(mVenue.LoadShow(director, Symbol("demo")));
    EXPECT_TRUE(notices.Saw("world/foundry/foundry.vesk")) << "the notice names the file";
    EXPECT_TRUE(director->Venues().empty());
    EXPECT_EQ(director->CurWorld(), nullptr);
    EXPECT_FALSE(director->GetOutfitLoader()->IsLoading()) << "nothing waits on the file";
  }
}

TEST_F(GameVenueTest, ASongWithoutAShowIsSaidAndLoadsNothing) {
  WriteShow(true);
  TqDirector* director = MakeWorld();
  NoticeCatcher notices;
  EXPECT_FALSE(mVenue.LoadShow(director, Symbol("no_such_song")));
  EXPECT_TRUE(notices.Saw("no_such_song has no show"));
  EXPECT_EQ(director->Venue(), Symbol("none"));
  EXPECT_EQ(director->SongAnim(), nullptr);
}

}  // namespace
