// What the game's thread tells the mixer, passed to the audio thread without a lock: one
// writer (the game) and one reader (the device's callback), a fixed ring that never
// allocates. A full ring drops the newest command, so the game never waits for the audio.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>

#include "sound/sound_placement.h"
#include "sound/voice_mixer.h"

struct SoundCommand {
  enum class Kind { kStart, kEngine, kVolume, kStop } kind = Kind::kStart;
  // kStart; kEngine: left and right of ship `ship`; kVolume: left; kStop: the tag
  VoiceStart voice;
  int ship = 0;
};

class SoundQueue {
 public:
  static constexpr std::size_t kCapacity = 256;

  // Game thread. False when the ring is full and the command was dropped.
  bool Push(const SoundCommand& command) {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    const std::size_t next = (head + 1) % kCapacity;
    if (next == tail_.load(std::memory_order_acquire)) return false;
    ring_[head] = command;
    head_.store(next, std::memory_order_release);
    return true;
  }

  // Audio thread: hands every waiting command to the mixer.
  void Drain(VoiceMixer& mixer) {
    std::size_t tail = tail_.load(std::memory_order_relaxed);
    const std::size_t head = head_.load(std::memory_order_acquire);
    while (tail != head) {
      const SoundCommand& c = ring_[tail];
      switch (c.kind) {
        case SoundCommand::Kind::kStart:
          mixer.Start(c.voice);
          break;
        case SoundCommand::Kind::kEngine:
          mixer.SetEngine(c.ship, c.voice.left, c.voice.right);
          break;
        case SoundCommand::Kind::kVolume:
          mixer.SetVolume(c.voice.left);
          break;
        case SoundCommand::Kind::kStop:
          mixer.Stop(c.voice.tag);
          break;
      }
      tail = (tail + 1) % kCapacity;
    }
    tail_.store(tail, std::memory_order_release);
  }

 private:
  std::array<SoundCommand, kCapacity> ring_{};
  std::atomic<std::size_t> head_{0}, tail_{0};
};
