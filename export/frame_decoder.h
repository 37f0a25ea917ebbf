// FFmpeg's HEVC decoder for one coded picture at a time, converting to packed BGR.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include <opencv2/core.hpp>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

class CFrameDecoder {
 public:
  CFrameDecoder();
  ~CFrameDecoder();
  CFrameDecoder(const CFrameDecoder&) = delete;
  CFrameDecoder& operator=(const CFrameDecoder&) = delete;

  // Opens a fresh single-threaded decoder for the next picture: 0; -1 no HEVC decoder;
  // -2 no context; -3 the decoder does not open.
  int Open();
  // Sends one whole coded picture (parameter sets and slices with start codes) and drains
  // the decoder so the picture comes out. 0 or FFmpeg's error.
  int SendData(std::span<const uint8_t> data);
  // Takes the picture decoded from the last SendData, converted to packed BGR; a picture
  // the decoder found damaged is no picture. An empty
  // target is allocated to the picture's size; otherwise (a view into a canvas) it must
  // have that size already. 0; -1 no picture; -2 the size does not match; -3 no scaler.
  int ReceiveBgr(cv::Mat& target);

 private:
  int SetupScaler(const AVFrame& frame);

  struct ContextDeleter { void operator()(AVCodecContext* context) const; };
  struct FrameDeleter { void operator()(AVFrame* frame) const; };
  struct PacketDeleter { void operator()(AVPacket* packet) const; };
  struct ScalerDeleter { void operator()(SwsContext* scaler) const; };

  std::unique_ptr<AVCodecContext, ContextDeleter> m_context;
  std::unique_ptr<AVFrame, FrameDeleter> m_frame;
  std::unique_ptr<AVPacket, PacketDeleter> m_packet;
  std::unique_ptr<SwsContext, ScalerDeleter> m_scaler;
};
