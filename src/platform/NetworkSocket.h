// NetworkSocket: the engine's socket interface (non-blocking TCP or UDP), made by Create for this
// console; and the narrowing the timers use.
#pragma once

#include <cstdint>

class NetworkSocket {
 public:
  // A new socket of this console: a stream socket when streaming, else a datagram socket.
  static NetworkSocket* Create(bool streaming);

  virtual ~NetworkSocket() {}
  virtual bool Connect(unsigned int ip, unsigned short port) = 0;
  virtual bool Fail() const = 0;
  virtual void Disconnect() = 0;
  virtual int Bind(unsigned short port) = 0;
  virtual int InqBoundPort(unsigned short& port) const = 0;
  virtual int Listen() = 0;
  // A new socket for one waiting connection, or null.
  virtual NetworkSocket* Accept() = 0;
  virtual int GetRemoteIP(unsigned int& ip, unsigned short& port) = 0;
  virtual bool CanSend() const = 0;
  virtual unsigned int BytesAvailable() const = 0;
  virtual int Send(const void* data, unsigned long size) = 0;
  virtual int Recv(void* buffer, unsigned long size) = 0;
  virtual int SendTo(const void* data, unsigned long size, unsigned int ip, unsigned short port) = 0;
  virtual int BroadcastTo(const void* data, unsigned long size, unsigned short port) = 0;
  virtual int RecvFrom(void* buffer, unsigned long size, unsigned int& ip, unsigned short& port) = 0;
  virtual bool SetNoDelay(bool noDelay) = 0;
};

// An IPv4 address and a port, in host order.
struct NetAddress {
  unsigned int mIP = 0;
  unsigned short mPort = 0;
};

// The low 32 bits of a 64-bit value.
unsigned int Int64ToUInt(long long v);
