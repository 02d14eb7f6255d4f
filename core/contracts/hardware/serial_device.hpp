#pragma once
// Byte-serial links of the SB-2000: a device sends bytes to a receiver (the keyboard port or
// the machine's mouse port) and takes command bytes from the host.

#include <cstdint>

namespace velbra::contracts::hardware {

class ByteReceiver {
 public:
  virtual ~ByteReceiver() = default;
  virtual void receiveByte(std::uint8_t byte) = 0;
};

class SerialDevice {
 public:
  virtual ~SerialDevice() = default;
  // Null detaches.
  virtual void attachReceiver(ByteReceiver* receiver) = 0;
  virtual void hostByte(std::uint8_t byte) = 0;
  // The host toggled the link's control lines.
  virtual void identify() = 0;
  virtual void reset(bool hard) = 0;
};

}  // namespace velbra::contracts::hardware
