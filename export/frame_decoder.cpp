#include "export/frame_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "export/heic_limits.h"

namespace {

// The YUV to RGB matrix the stream's colour description names (BT.601 when it names none).
int ScalerMatrix(AVColorSpace colorSpace) {
  switch (colorSpace) {
    case AVCOL_SPC_BT709: return SWS_CS_ITU709;
    case AVCOL_SPC_FCC: return SWS_CS_FCC;
    case AVCOL_SPC_SMPTE240M: return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
    default: return SWS_CS_ITU601;
  }
}

// The full-range "J" formats are the plain ones with the range flag set; the scaler wants
// the plain format and the range told apart.
AVPixelFormat PlainFormat(AVPixelFormat format) {
  switch (format) {
    case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
    default: return format;
  }
}

}  // namespace

void CFrameDecoder::ContextDeleter::operator()(AVCodecContext* context) const {
  avcodec_free_context(&context);
}
void CFrameDecoder::FrameDeleter::operator()(AVFrame* frame) const { av_frame_free(&frame); }
void CFrameDecoder::PacketDeleter::operator()(AVPacket* packet) const {
  av_packet_free(&packet);
}
void CFrameDecoder::ScalerDeleter::operator()(SwsContext* scaler) const {
  sws_freeContext(scaler);
}

CFrameDecoder::CFrameDecoder() = default;
CFrameDecoder::~CFrameDecoder() = default;

int CFrameDecoder::Open() {
  // Parameter sets outlive a flush, so each picture gets a fresh context: a picture must
  // never decode with another one's parameter sets. The scaler stays for the next picture.
  m_context.reset();
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_HEVC);
  if (codec == nullptr) return -1;
  m_context.reset(avcodec_alloc_context3(codec));
  m_frame.reset(av_frame_alloc());
  m_packet.reset(av_packet_alloc());
  if (!m_context || !m_frame || !m_packet) return -2;
  // Tiles are decoded side by side by the caller; threads of the decoder's own would cost
  // more to start for each picture than they save.
  m_context->thread_count = 1;
  m_context->max_pixels = kMaxHeicPicturePixels;
  // Damaged data is an error, not a concealed picture.
  m_context->err_recognition |= AV_EF_EXPLODE;
  if (avcodec_open2(m_context.get(), codec, nullptr) < 0) {
    m_context.reset();
    return -3;
  }
  return 0;
}

int CFrameDecoder::SendData(std::span<const uint8_t> data) {
  if (!m_context) return AVERROR(EINVAL);
  av_frame_unref(m_frame.get());
  // The packet does not own the bytes; sending copies them into a padded buffer.
  m_packet->data = const_cast<uint8_t*>(data.data());
  m_packet->size = static_cast<int>(data.size());
  int result = avcodec_send_packet(m_context.get(), m_packet.get());
  av_packet_unref(m_packet.get());
  if (result < 0) return result;
  return avcodec_send_packet(m_context.get(), nullptr);
}

int CFrameDecoder::ReceiveBgr(cv::Mat& target) {
  if (!m_context || avcodec_receive_frame(m_context.get(), m_frame.get()) < 0) return -1;
  const AVFrame& frame = *m_frame;
  if (frame.width <= 0 || frame.height <= 0 || frame.decode_error_flags != 0 ||
      (frame.flags & AV_FRAME_FLAG_CORRUPT) != 0) {
    return -1;
  }
  if (target.empty()) {
    target.create(frame.height, frame.width, CV_8UC3);
  } else if (target.cols != frame.width || target.rows != frame.height ||
             target.type() != CV_8UC3) {
    return -2;
  }
  if (SetupScaler(frame) != 0) return -3;
  uint8_t* planes[4] = {target.data, nullptr, nullptr, nullptr};
  int strides[4] = {static_cast<int>(target.step[0]), 0, 0, 0};
  sws_scale(m_scaler.get(), frame.data, frame.linesize, 0, frame.height, planes, strides);
  av_frame_unref(m_frame.get());
  return 0;
}

int CFrameDecoder::SetupScaler(const AVFrame& frame) {
  const auto codedFormat = static_cast<AVPixelFormat>(frame.format);
  const AVPixelFormat format = PlainFormat(codedFormat);
  SwsContext* scaler = sws_getCachedContext(m_scaler.release(), frame.width, frame.height, format,
                                            frame.width, frame.height, AV_PIX_FMT_BGR24,
                                            SWS_BICUBIC, nullptr, nullptr, nullptr);
  m_scaler.reset(scaler);
  if (!m_scaler) return -1;
  const int* coefficients = sws_getCoefficients(ScalerMatrix(frame.colorspace));
  const int fullRange = frame.color_range == AVCOL_RANGE_JPEG || format != codedFormat ? 1 : 0;
  // Brightness 0, contrast and saturation 1.0 in 16.16 fixed point.
  sws_setColorspaceDetails(m_scaler.get(), coefficients, fullRange,
                           sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
  return 0;
}
