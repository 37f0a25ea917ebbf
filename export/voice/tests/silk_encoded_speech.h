// SILK packets made by the SDK's own encoder from the reference speech, for streams the
// test vectors lack: ones that carry redundant copies of earlier packets.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <SKP_Silk_SDK_API.h>

#include "export/voice/tests/silk_test_files.h"

// Packets of 20 ms encoded from the reference speech with the SDK's own encoder, with or
// without in-band redundancy (each packet then carries a low-rate copy of the one before).
inline std::vector<std::string> EncodeSpeech(bool redundancy, int packets) {
  const std::string speech = ReadFileBytes(kSilkVectorFolder + kCutVector.reference);
  SKP_int32 size = 0;
  SKP_Silk_SDK_Get_Encoder_Size(&size);
  std::vector<std::uint8_t> state(static_cast<std::size_t>(size));
  SKP_SILK_SDK_EncControlStruct control{};
  SKP_Silk_SDK_InitEncoder(state.data(), &control);
  control.API_sampleRate = 24000;
  control.maxInternalSampleRate = 24000;
  control.packetSize = 480;
  control.bitRate = 24000;
  control.packetLossPercentage = redundancy ? 20 : 0;
  control.complexity = 2;
  control.useDTX = 0;
  control.useInBandFEC = redundancy ? 1 : 0;
  std::vector<std::string> encoded;
  const auto* samples = reinterpret_cast<const SKP_int16*>(speech.data());
  for (int i = 0; i < packets; ++i) {
    SKP_uint8 payload[1250];
    SKP_int16 length = sizeof payload;
    EXPECT_EQ(SKP_Silk_SDK_Encode(state.data(), &control, samples + i * 480, 480, payload, &length), 0);
    encoded.emplace_back(reinterpret_cast<const char*>(payload), static_cast<std::size_t>(length));
  }
  return encoded;
}
