// WiiNetworkSocket: the console's socket: non-blocking TCP or UDP over the socket library.
#pragma once

#include <cstdint>

#include "platform/NetworkSocket.h"

class WiiNetworkSocket : public NetworkSocket {
 public:
  explicit WiiNetworkSocket(bool streaming);
  // Adopts a descriptor that Accept gave.
  WiiNetworkSocket(int descriptor, bool streaming);
  ~WiiNetworkSocket() override;

  bool Connect(unsigned int ip, unsigned short port) override;
  bool Fail() const override { return mFail; }
  void Disconnect() override;
  int Bind(unsigned short port) override;
  int InqBoundPort(unsigned short& port) const override;
  int Listen() override;
  NetworkSocket* Accept() override;
  int GetRemoteIP(unsigned int& ip, unsigned short& port) override;
  bool CanSend() const override;
  unsigned int BytesAvailable() const override;
  int Send(const void* data, unsigned long size) override;
  int Recv(void* buffer, unsigned long size) override;
  int SendTo(const void* data, unsigned long size, unsigned int ip, unsigned short port) override;
  int BroadcastTo(const void* data, unsigned long size, unsigned short port) override;
  int RecvFrom(void* buffer, unsigned long size, unsigned int& ip, unsigned short& port) override;
  bool SetNoDelay(bool noDelay) override;

  int Descriptor() const { return mDescriptor; }

  // Starts the socket layer once per start of it; false when it cannot start.
  static bool Init();
  // The layer was finished (the online connection's clean-up thread).
  static void Clean();
  static bool Started();

  // The socket layer's allocator, which the online connection's start-up uses too: 32-byte
  // aligned blocks of the second arena's heap.
  static void* Alloc(uint32_t name, int32_t size);
  static void Free(uint32_t name, void* block, int32_t size);

 private:
  void SetNonBlocking();
  bool Readable() const;
  int NotAvailable(const char* op) const;

  int mDescriptor;
  bool mStreaming;
  // Set by the const queries too when they find the connection broken.
  mutable bool mFail;
};
