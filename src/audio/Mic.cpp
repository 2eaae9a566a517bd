// Mic: the defaults every microphone shares and the configuration it takes.
#include "audio/Mic.h"

#include "audio/SynthConfig.h"
#include "script/DataArray.h"

Symbol Mic::GetName() const {
  static const Symbol sName("generic_usb");
  return sName;
}

void Mic::Set(const DataArray* cfg) {
  if (DataArray* a = RequiredEntry(cfg, "gain", "mic")) SetGain(a->Float(1));
  if (DataArray* a = RequiredEntry(cfg, "dma", "mic")) SetDMA(a->Int(1) != 0);
  if (DataArray* a = RequiredEntry(cfg, "compressor", "mic")) {
    SetCompressor(a->Int(1) != 0);
    SetCompressorParam(a->Float(2));
  }
}
