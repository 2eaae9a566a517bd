// The UI manager as the object "ui": found by name after its start-up, and answering what lower
// layers send it through its type definition.
#include "ui/UIManager.h"

#include <gtest/gtest.h>

#include "script/DataRead.h"
#include "script/Dir.h"
#include "support/Messages.h"

TEST(UIManager, TheUIManagerIsTheObjectUiAndItsTypeAnswersWhatOthersSend) {
  TheUI->Init();
  EXPECT_EQ(ObjectDir::sMainDir->FindObject("ui", false), TheUI);

  DataArray* type = DataReadString("(ui (microphones_changed ($pulled) {set $ui_mics_pulled $pulled} 5))");
  TheUI->SetTypeDef(type->Array(0));
  type->Release();
  *DataVariable("ui_mics_pulled") = DataNode(-1);
  EXPECT_EQ(Send(TheUI, {S("microphones_changed"), DataNode(1)}, false).Int(), 5);
  EXPECT_EQ(DataVariable("ui_mics_pulled")->Int(), 1);

  // Without a handler the message is simply not answered.
  EXPECT_EQ(Send(TheUI, {S("cheat_invoked"), DataNode(0)}, false).Type(), kDataUnhandled);
  TheUI->SetTypeDef(nullptr);
  EXPECT_EQ(Send(TheUI, {S("microphones_changed"), DataNode(0)}, false).Type(), kDataUnhandled);
  EXPECT_EQ(DataVariable("ui_mics_pulled")->Int(), 1);
}

TEST(UIManager, SetLowFrameRateSetsTheModeAndAZeroArgumentClearsIt) {
  EXPECT_EQ(Send(TheUI, {S("set_low_frame_rate")}).Int(), 0);
  EXPECT_TRUE(TheUI->GetLowFrameRate());
  Send(TheUI, {S("set_low_frame_rate"), DataNode(0)});
  EXPECT_FALSE(TheUI->GetLowFrameRate());
  Send(TheUI, {S("set_low_frame_rate"), DataNode(1)});
  EXPECT_TRUE(TheUI->GetLowFrameRate());
  TheUI->SetLowFrameRate(false);
}
