// StreamReader: the decoder of one stream file: it reports the file's format to its stream,
// decodes in portions each poll and offers them to the stream, keeping what is not taken yet.
#pragma once

class StreamReader {
 public:
  virtual ~StreamReader() {}
  // The stream's time budget for this poll, in ms.
  virtual void Poll(float budgetMs) = 0;
  // Decoding goes on at that sample frame of the file.
  virtual void Seek(int sample) = 0;
  virtual void EnableReads(bool on) = 0;
  // Everything up to the end of the data has been handed over.
  virtual bool Done() = 0;
  virtual bool Fail() = 0;
  // Reports the format to the stream (StandardStream::InitInfo).
  virtual void Init() = 0;
  // The whole file's length in ms, as its header tells it; 0 when unknown.
  virtual float LengthMs() const { return 0.0f; }
};
