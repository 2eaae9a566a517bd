// SceneParams: the settings of sound objects as scene files store them. A value no setting can
// take (not a number, infinite, a share beyond 0 to 100 %) is refused or clamped with a notice
// naming the object and the setting; the scene loads on.
#pragma once

class BinStream;
namespace Cvn {
class Object;
}

// A stored float; one that is not finite leaves value as it was. False then.
bool ReadParam(BinStream& s, float& value, Cvn::Object* obj, const char* name);
// A value already read: one that is not finite becomes fallback.
void CheckParam(float& value, float fallback, Cvn::Object* obj, const char* name);
// A stored percentage, clamped into 0 to 100; a float one that is not finite leaves value as it
// was (false then).
void ReadPercent(BinStream& s, int& value, Cvn::Object* obj, const char* name);
bool ReadPercent(BinStream& s, float& value, Cvn::Object* obj, const char* name);
// A value already read, clamped into [low, high].
void ClampParam(int& value, int low, int high, Cvn::Object* obj, const char* name);
