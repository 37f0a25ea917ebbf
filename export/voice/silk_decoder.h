// Decodes the packets of a SILK stream into 16-bit mono PCM at 24,000 Hz with the SILK SDK's
// decoder, in the SDK's own order, so that the output matches its reference decoder bit for
// bit: two packets are read ahead; a lost packet (length 0) is rebuilt from its redundant
// copy in one of the next two, or concealed; at the end the two read-ahead positions are
// drained (a position without a packet counts as lost).
//
// Decoder errors on a packet print the SDK's result on standard output and decoding goes
// on. Memory stays flat: three packets and one packet's samples are held at a time.
//
// Notes come out of backups, so what a file can make is bounded: a run of lost packets that
// would be concealed for longer than kMaxLostRunMs, and a packet that would take the note
// past kMaxNoteSeconds, end the note before that packet. Real notes are far shorter (the
// messaging app records at most a minute) and lose no more than a few packets in a row.
#pragma once

#include <cstdint>
#include <span>

#include "export/voice/silk_packet_reader.h"

constexpr int kSilkPcmSampleRate = 24000;
// The longest run of concealed lost packets a note may hold.
constexpr int kMaxLostRunMs = 1000;
// The longest note decoded.
constexpr int kMaxNoteSeconds = 10 * 60;

// Receives the samples of each packet in order.
class PcmSink {
 public:
  virtual ~PcmSink() = default;
  // False stops the decoding (the output failed).
  virtual bool Write(std::span<const std::int16_t> samples) = 0;
};

struct SilkDecodeTotals {
  // Packets counted: those read ahead at the start, every packet handled, and the two
  // drained positions.
  int packets = 0;
  // Length of the last handled packet in milliseconds (its samples / 24).
  int lastPacketMs = 0;
  // False when the sink refused samples and decoding stopped there.
  bool written = true;
  // True when a bound above ended the note before the stream's end.
  bool cutShort = false;
};

// Decodes the packets the reader gives (its header already read) into the sink, up to the
// end of the stream or of the note's bounds.
SilkDecodeTotals DecodeSilkPackets(SilkPacketReader& reader, PcmSink& sink);
