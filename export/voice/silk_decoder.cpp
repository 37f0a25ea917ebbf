#include "export/voice/silk_decoder.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

#include <SKP_Silk_SDK_API.h>

namespace {

// Packets held after the oldest: a redundant copy of a packet travels at most two later.
constexpr int kLookAhead = 2;
// The range decoder primes itself with four payload bytes even when the packet is shorter;
// they are zero behind every payload, never left over from an earlier packet.
constexpr std::size_t kPayloadPadding = 4;
// Samples one packet may produce: five 20 ms frames at 24 kHz make 2,400, and a frame never
// gives more than 960 (20 ms at the SDK's highest rate).
constexpr std::size_t kPacketSamples = 9600;
constexpr std::size_t kMaxFrameSamples = 960;
// A damaged stream cannot fill more than five frames of a packet; a sixth empties the
// packet's output and collecting starts over.
constexpr int kMaxFramesPerPacket = 5;
constexpr std::size_t kMaxLostRunSamples = std::size_t{kMaxLostRunMs} * kSilkPcmSampleRate / 1000;
constexpr std::size_t kMaxNoteSamples = std::size_t{kMaxNoteSeconds} * kSilkPcmSampleRate;

// Buffers are left uninitialised: a packet fills a few hundred bytes of its 32 KB, and
// zeroing the rest would fault in memory that no conversion ever uses.
using PayloadBuffer = std::unique_ptr<std::uint8_t[]>;

PayloadBuffer NewPayloadBuffer() {
  return std::make_unique_for_overwrite<std::uint8_t[]>(kMaxSilkPacketBytes + kPayloadPadding);
}

struct BufferedPacket {
  PayloadBuffer bytes = NewPayloadBuffer();
  std::size_t length = 0;
  bool present = false;
};

struct PacketPcm {
  std::unique_ptr<std::int16_t[]> samples =
      std::make_unique_for_overwrite<std::int16_t[]>(kPacketSamples);
  std::size_t used = 0;

  std::int16_t* End() { return samples.get() + used; }
  // Room for one more frame.
  bool HasRoom() const { return kPacketSamples - used >= kMaxFrameSamples; }
};

void ZeroPadding(const PayloadBuffer& bytes, std::size_t length) {
  std::fill_n(bytes.get() + length, kPayloadPadding, 0);
}

class SdkDecoder {
 public:
  SdkDecoder() {
    control_.API_sampleRate = kSilkPcmSampleRate;
    control_.framesPerPacket = 1;
    SKP_int32 size = 0;
    const int sizeResult = SKP_Silk_SDK_Get_Decoder_Size(&size);
    if (sizeResult != 0) std::printf("\nSKP_Silk_SDK_Get_Decoder_Size returned %d", sizeResult);
    // The decoder initialises its whole state itself.
    state_ = std::make_unique_for_overwrite<std::uint8_t[]>(
        static_cast<std::size_t>(std::max<SKP_int32>(size, 0)));
    const int initResult = SKP_Silk_SDK_InitDecoder(state_.get());
    if (initResult != 0) std::printf("\nSKP_Silk_InitDecoder returned %d", initResult);
  }

  // Decodes every frame of the packet, appending the samples.
  void DecodeFrames(const std::uint8_t* payload, std::size_t length, PacketPcm& pcm) {
    int frames = 0;
    do {
      SKP_int16 count = static_cast<SKP_int16>(kMaxFrameSamples);
      const int result = SKP_Silk_SDK_Decode(state_.get(), &control_, 0, payload,
                                             static_cast<SKP_int>(length), pcm.End(), &count);
      if (result != 0) std::printf("\nSKP_Silk_SDK_Decode returned %d", result);
      pcm.used += static_cast<std::size_t>(std::max<SKP_int16>(count, 0));
      if (++frames > kMaxFramesPerPacket) {
        pcm.used = 0;
        frames = 0;
      }
    } while (control_.moreInternalDecoderFrames != 0);
  }

  // Covers one packet's duration (the frames per packet of the stream so far).
  void Conceal(const std::uint8_t* payload, PacketPcm& pcm) {
    for (int i = 0; i < control_.framesPerPacket && pcm.HasRoom(); ++i) {
      SKP_int16 count = static_cast<SKP_int16>(kMaxFrameSamples);
      const int result = SKP_Silk_SDK_Decode(state_.get(), &control_, 1, payload, 0, pcm.End(), &count);
      if (result != 0) std::printf("\nSKP_Silk_Decode returned %d", result);
      pcm.used += static_cast<std::size_t>(std::max<SKP_int16>(count, 0));
    }
  }

 private:
  SKP_SILK_SDK_DecControlStruct control_{};
  std::unique_ptr<std::uint8_t[]> state_;
};

class PacketPipeline {
 public:
  PacketPipeline(SilkPacketReader& reader, PcmSink& sink) : reader_(reader), sink_(sink) {}

  SilkDecodeTotals Run() {
    for (int i = 0; i < kLookAhead && Read(buffer_[static_cast<std::size_t>(i)]); ++i) ++totals_.packets;
    while (Read(buffer_.back())) {
      if (!HandleOldest()) return totals_;
    }
    for (int i = 0; i < kLookAhead; ++i) {
      if (!HandleOldest()) return totals_;
    }
    return totals_;
  }

 private:
  bool Read(BufferedPacket& packet) {
    const auto length = reader_.Next(std::span(packet.bytes.get(), kMaxSilkPacketBytes));
    packet.present = length.has_value();
    packet.length = length.value_or(0);
    ZeroPadding(packet.bytes, packet.length);
    return packet.present;
  }

  // Decodes the oldest packet, writes its samples and drops it from the buffer; false when
  // decoding ends here (the sink failed, or the note reached a bound).
  bool HandleOldest() {
    pcm_.used = 0;
    const BufferedPacket& oldest = buffer_.front();
    bool concealed = false;
    if (oldest.present && oldest.length > 0) {
      decoder_.DecodeFrames(oldest.bytes.get(), oldest.length, pcm_);
    } else if (!DecodeRedundantCopy()) {
      decoder_.Conceal(oldest.bytes.get(), pcm_);
      concealed = true;
    }
    lostRunSamples_ = concealed ? lostRunSamples_ + pcm_.used : 0;
    if (lostRunSamples_ > kMaxLostRunSamples || pcm_.used > kMaxNoteSamples - noteSamples_) {
      totals_.cutShort = true;
      return false;
    }
    if (!sink_.Write(std::span<const std::int16_t>(pcm_.samples.get(), pcm_.used))) {
      totals_.written = false;
      return false;
    }
    noteSamples_ += pcm_.used;
    ++totals_.packets;
    totals_.lastPacketMs = static_cast<int>(pcm_.used / (kSilkPcmSampleRate / 1000));
    std::rotate(buffer_.begin(), buffer_.begin() + 1, buffer_.end());
    buffer_.back().present = false;
    buffer_.back().length = 0;
    return true;
  }

  // Looks for the lost oldest packet's redundant copy in the next packets, nearest first,
  // and decodes the first one found.
  bool DecodeRedundantCopy() {
    for (int offset = 1; offset <= kLookAhead; ++offset) {
      const BufferedPacket& later = buffer_[static_cast<std::size_t>(offset)];
      if (!later.present || later.length == 0) continue;
      SKP_int16 found = 0;
      SKP_Silk_SDK_search_for_LBRR(later.bytes.get(), static_cast<SKP_int>(later.length), offset,
                                   redundant_.get(), &found);
      if (found > 0) {
        const auto length = static_cast<std::size_t>(found);
        ZeroPadding(redundant_, length);
        decoder_.DecodeFrames(redundant_.get(), length, pcm_);
        return true;
      }
    }
    return false;
  }

  SilkPacketReader& reader_;
  PcmSink& sink_;
  SdkDecoder decoder_;
  std::array<BufferedPacket, kLookAhead + 1> buffer_;
  // A redundant copy is part of its packet, so never longer than one.
  PayloadBuffer redundant_ = NewPayloadBuffer();
  PacketPcm pcm_;
  // Samples written, and those of the concealed packets just before the current one.
  std::size_t noteSamples_ = 0;
  std::size_t lostRunSamples_ = 0;
  SilkDecodeTotals totals_;
};

}  // namespace

SilkDecodeTotals DecodeSilkPackets(SilkPacketReader& reader, PcmSink& sink) {
  return PacketPipeline(reader, sink).Run();
}
