// WiiContentMgr, least form: which downloaded content is mounted, for the content file reader;
// discovery and mounting come with the content manager.
#pragma once

struct CNTHandle;

class WiiContentMgr {
 public:
  // The handle of the first mounted content; null when none is mounted.
  CNTHandle* CurrentContentHandle() const { return mMounted; }
  // Until the mount flow exists, whoever mounts a content hands its handle over here.
  void SetMountedHandle(CNTHandle* handle) { mMounted = handle; }

 private:
  CNTHandle* mMounted = nullptr;
};

extern WiiContentMgr TheWiiContentMgr;
